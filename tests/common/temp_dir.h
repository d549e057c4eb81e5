#pragma once
// A fresh directory under the system's temporary directory, removed with everything in it when the object goes.
// Plain C++, so the tests that use it also build where Qt is absent.

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace larkvale::test {

class TempDir {
public:
    TempDir()
    {
        std::error_code ec;
        const auto base = std::filesystem::temp_directory_path(ec);
        if (ec)
            return;
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
            const auto candidate = base / ("larkvale-test-" + std::to_string(random()) + "-" + std::to_string(tick));
            if (std::filesystem::create_directory(candidate, ec)) {
                m_path = candidate;
                return;
            }
        }
    }
    ~TempDir()
    {
        if (m_path.empty())
            return;
        std::error_code ec;
        // A directory left read-only by a test must not keep its files.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool isValid() const { return !m_path.empty(); }
    std::string path() const { return m_path.string(); }
    std::string filePath(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace larkvale::test
