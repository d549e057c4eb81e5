// One bulk download (256 MB by default) from the "internet" namespace's web server by curl in the client
// namespace: through the adapter (curl knows of no proxy), through the proxy's SOCKS port directly, and over the bare
// veth without any tunnel, in one run. Needs root, like the namespace test.
//
//   bench_adapter_throughput [megabytes] [runs]
#include "host/tunnel/tunnel_supervisor.h"
#include "tests/common/temp_dir.h"
#include "tests/tools/tun/namespace_lab.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace larkvale;
namespace fs = std::filesystem;

// Bytes per second, or 0 when the transfer failed.
double download(const test::NamespaceLab &lab, std::int64_t bytes, bool throughSocks)
{
    std::vector<std::string> args{"curl", "-s", "-o", "/dev/null", "-w", "%{speed_download} %{size_download}"};
    if (throughSocks)
        args.insert(args.end(), {"--socks5", "127.0.0.1:1080"});
    args.push_back("http://" + std::string(test::NamespaceLab::kWebAddress) + "/bytes/" + std::to_string(bytes));
    const auto run = lab.inClient(args);
    double speed = 0, size = 0;
    if (std::sscanf(run.output.c_str(), "%lf %lf", &speed, &size) != 2 || size != double(bytes))
        return 0;
    return speed;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 256;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::int64_t bytes = megabytes << 20;
    const std::string why = test::NamespaceLab::unavailable();
    if (!why.empty()) {
        std::fprintf(stderr, "bench_adapter_throughput %s\n", why.c_str());
        return 1;
    }
    ::setenv("LARKVALE_TUN_PROXY_ONLY", "0", 1); // inside the lab only
    ::setenv("LARKVALE_TUN_RESOLVER", test::NamespaceLab::kResolverAddress, 1);
    test::NamespaceLab lab;
    if (!lab.error().empty()) {
        std::fprintf(stderr, "lab: %s\n", lab.error().c_str());
        return 1;
    }
    const char *build = std::getenv("LARKVALE_BUILD_DIR");
    const fs::path from = build ? fs::path(build) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    test::TempDir dir;
    for (const char *file : {"lark-proxy", "lark-tun", "liblark-proxy-bind.so"})
        fs::copy_file(from / file, fs::path(dir.path()) / file);

    std::vector<double> bare, socks, adapter;
    for (int i = 0; i < runs; ++i)
        bare.push_back(download(lab, bytes, false));

    host::TunnelSupervisor supervisor;
    supervisor.setDirectory(dir.path());
    bool opened = false;
    std::thread([&] { opened = lab.enterClient() && supervisor.openWithConfig(lab.document().dump()); }).join();
    if (!opened) {
        std::fprintf(stderr, "the tunnel did not open\n");
        supervisor.stopAll();
        return 1;
    }
    // Alternated, so that a slow moment of the machine falls on both.
    for (int i = 0; i < runs; ++i) {
        socks.push_back(download(lab, bytes, true));
        adapter.push_back(download(lab, bytes, false));
    }
    std::thread([&] {
        if (lab.enterClient()) {
            supervisor.stopAll();
            supervisor.watch();
        }
    }).join();

    const double mb = 1 << 20;
    std::printf("bulk TCP, %lld MB, median of %d (MB/s): bare veth %.0f, SOCKS to the proxy %.0f, adapter %.0f\n",
                static_cast<long long>(megabytes), runs, median(bare) / mb, median(socks) / mb, median(adapter) / mb);
    std::printf("P8 adapter / SOCKS direct = %.2f (goal >= 0.9); adapter / bare veth = %.2f\n",
                median(socks) > 0 ? median(adapter) / median(socks) : 0.0,
                median(bare) > 0 ? median(adapter) / median(bare) : 0.0);
    return 0;
}
