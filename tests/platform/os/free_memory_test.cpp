// Freed memory goes back to the system: at once when asked on a thread, and after a quiet spell when asked from a
// worker, as the tunnel's status changes are.
#include "platform/os/free_memory.h"

#include "tests/common/coro_test.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace larkvale {
namespace {

// Resident private memory of this process, in kB.
long residentAnonymousKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Every other block of a run freed: each freed one lies between two live ones, so neither the heap's top nor a
// neighbour can take it back, and its pages stay resident until trimmed.
class Holes {
public:
    static constexpr int kCount = 512;
    static constexpr std::size_t kSize = 32 * 1024;

    Holes()
    {
        for (int i = 0; i < kCount; ++i) {
            char *block = static_cast<char *>(std::malloc(kSize));
            std::memset(block, 1, kSize);
            // Seen by the outside: the compiler may not drop the block, its pages or its free.
            asm volatile("" : : "r"(block) : "memory");
            m_blocks.push_back(block);
        }
        for (int i = 0; i < kCount; i += 2)
            std::free(std::exchange(m_blocks[i], nullptr));
    }
    ~Holes()
    {
        for (char *block : m_blocks)
            std::free(block);
    }

private:
    std::vector<char *> m_blocks;
};

// Half the holes' pages at least: the allocator keeps some slack of its own.
constexpr long kExpectedDropKb = Holes::kCount / 2 * Holes::kSize / 1024 / 2;

#if defined(__SANITIZE_ADDRESS__)
#define LARKVALE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARKVALE_OWN_ALLOCATOR 1
#endif
#endif

TEST(FreeMemory, HolesLeftByABurstGoBackAtOnceOrAfterAQuietSpell)
{
#if defined(LARKVALE_OWN_ALLOCATOR)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
#endif
    struct Case {
        const char *name;
        std::function<void()> release;
    };
    const Case cases[] = {
        {"now, on this thread", [] { os::releaseFreeMemory(); }},
        {"soon, set up here and asked again from a worker",
         [] {
             // As the host does at start; each later call restarts the wait, so the release follows the last.
             os::releaseFreeMemorySoon(60000);
             std::thread worker([] {
                 os::releaseFreeMemorySoon(200);
                 os::releaseFreeMemorySoon(50);
             });
             worker.join();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Holes holes;
        const long before = residentAnonymousKb();
        ASSERT_GT(before, kExpectedDropKb);
        c.release();
        EXPECT_TRUE(test::spinUntil([&] { return residentAnonymousKb() <= before - kExpectedDropKb; }, 5000))
            << "resident " << residentAnonymousKb() << " kB, before " << before << " kB";
    }
}

} // namespace
} // namespace larkvale
