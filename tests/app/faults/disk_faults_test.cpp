// What the client writes on a disk that refuses (full, read-only): the old file stays whole, the user is told,
// nothing crashes. Also a preferences file that is not one.
#include "app/api/http/http_text_error.h"
#include "app/api/http/http_utils.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/host_service.h"
#include "app/ui/controller/memory_credential_store.h"
#include "app/ui/format/locale_string.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tests/common/english_window.h"
#include "tests/common/idle_host.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

using namespace larkvale;
using test::runTask;

namespace {

// Each disk test takes the same path: SetUp mounts a tiny tmpfs over the data directory, a good
// file is written there, SmallDisk::apply breaks the disk, and after a further write the file is
// compared with its earlier content. The good write has to come before apply, since afterwards
// there would be no old file to protect. Fault is the test parameter, so a TEST_P body runs once
// per kind of failure. The corrupt preferences test at the end needs no mount and starts from
// garbage bytes instead.
enum class Fault { Full, ReadOnly };

// A tmpfs of a few KiB over a directory, then made full or read-only. Mounting needs root (as CI runs).
class SmallDisk {
public:
    // A failed mount is not an error here: the reason is kept, and SetUp asks mounted() to decide
    // whether to skip.
    explicit SmallDisk(const QString &dir) : m_dir(QFile::encodeName(dir))
    {
        // The size option caps the file data: 16k is 16384 bytes, four pages of 4 KiB. The
        // directory must already exist.
        m_mounted = ::mount("tmpfs", m_dir.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0700") == 0;
        if (!m_mounted)
            m_why = std::strerror(errno);
    }
    ~SmallDisk()
    {
        // MNT_DETACH works even while a file on the mount is still open, where a plain unmount
        // would fail as busy.
        if (m_mounted)
            ::umount2(m_dir.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const char *why() const { return m_why; }

    // Returns void because the ASSERT macros need it. Nothing undoes a fault until the disk is
    // unmounted.
    void apply(Fault fault)
    {
        if (fault == Fault::ReadOnly) {
            // Root ignores permission bits, so a chmod would not stop writes in CI, but a
            // read-only mount does. The remount fails while a file there is open for writing.
            ASSERT_EQ(::mount(nullptr, m_dir.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
            return;
        }
        QFile filler(QString::fromLocal8Bit(m_dir) + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(512, 'f');
        // QFile buffers, so only the flush shows that the disk has no room. The filler stays
        // behind and keeps the disk full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

private:
    QByteArray m_dir;
    bool m_mounted = false;
    const char *m_why = "";
};

// The marker keeps a deleted file apart from an empty one.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class DiskFaultTest : public test::LocalServiceFixture, public ::testing::WithParamInterface<Fault> {
protected:
    void SetUp() override
    {
        LocalServiceFixture::SetUp();
        test::showEnglishWindow(m_window);
        m_dataDir = m_root.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(m_dataDir));
        m_disk = std::make_unique<SmallDisk>(m_dataDir);
        // The skip leaves SetUp and the test body does not run, but TearDown still does.
        if (!m_disk->mounted())
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << m_disk->why() << "); CI runs as root";
        test::answerAsIdleHost(m_native);
    }

    void TearDown() override
    {
        ui::Snackbar::dismiss();
        // Unmounts before m_root goes with the fixture, because a directory that is a mount point
        // cannot be removed.
        m_disk.reset();
        LocalServiceFixture::TearDown();
    }

    QString path(const char *name) const { return QDir(m_dataDir).filePath(QString::fromLatin1(name)); }

    // Declared before m_native, which takes a pointer to its host end.
    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    QWidget m_window;
    QTemporaryDir m_root;
    QString m_dataDir;
    std::unique_ptr<SmallDisk> m_disk;
};

TEST_P(DiskFaultTest, SettingsKeepTheOldFileAndTheUserIsTold)
{
    VpnApi vpnApi(&m_pair.app());
    AppService::Options options;
    options.dataDir = m_dataDir;
    options.systemLocale = QLocale(QLocale::English);
    options.credentials = std::make_shared<MemoryCredentialStore>();
    int told = 0;
    options.onSettingsNotSaved = [&told] { ++told; };
    AppService app(&vpnApi, options);
    runTask(app.init());
    app.saveLinkMode(3, QStringLiteral("global"));
    EXPECT_EQ(told, 0);
    const QString file = path(AppService::preferencesFileName);
    const QByteArray before = contentOf(file);
    ASSERT_TRUE(before.contains("linkMode_3=global"));

    m_disk->apply(GetParam());
    // What the file already holds is not written again, so the broken disk cannot show yet.
    app.saveLinkMode(3, QStringLiteral("global"));
    EXPECT_EQ(told, 0);
    // Differs from the stored "global", so this time a write is really tried.
    app.saveLinkMode(3, QStringLiteral("smart"));

    EXPECT_EQ(contentOf(file), before);
    // This run goes on with the choice; only the next one will not have it.
    EXPECT_EQ(app.readLinkMode(3).value_or(QString()), QStringLiteral("smart"));
    EXPECT_GT(told, 0) << "the user must be told";
}

TEST_P(DiskFaultTest, HostListKeepsTheOldFileAndTheWriteFails)
{
    SmartHostService::Options options;
    options.dataDir = m_dataDir;
    SmartHostService hosts(options);
    hosts.hostConfig().ipList = {QStringLiteral("api.larkvale.example"), QStringLiteral("n1.larkvale.example")};
    runTask(hosts.saveHostConfig());
    const QByteArray before = contentOf(path("host_config"));

    m_disk->apply(GetParam());
    EXPECT_NO_THROW(runTask(hosts.saveHostConfig())) << "an unchanged list is not written again";
    // A changed list, so the write is not skipped as in the call above.
    hosts.hostConfig().ipList = {QStringLiteral("n2.larkvale.example")};
    // Start-up shows this failure with a retry.
    EXPECT_ANY_THROW(runTask(hosts.saveHostConfig()));
    EXPECT_EQ(contentOf(path("host_config")), before);
}

TEST_P(DiskFaultTest, RuleDownloadKeepsTheOldFileAndFails)
{
    {
        // The block closes the file, so its text is on the disk and the read-only remount is not
        // refused.
        QFile old(path("rules.acl"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old rules");
    }
    // 65536 bytes, four times the size of the disk.
    s_service->putFile("rules.acl", std::string(64 * 1024, 'r'));
    m_disk->apply(GetParam());
    const QString address = QStringLiteral("https://127.0.0.1:%1/files/rules.acl").arg(s_service->port());
    // Stays empty if nothing is thrown, so a download that succeeds fails the comparison below.
    QString error;
    try {
        runTask(api::HttpUtils().downloadFile(address, path("rules.acl")));
    } catch (const api::HttpTextError &e) {
        error = e.message();
    }
    // The link page shows the connect failure for it.
    EXPECT_EQ(error, QStringLiteral("download file exception"));
    EXPECT_EQ(contentOf(path("rules.acl")), QByteArray("old rules"));
}

// The lambda gives the readable suffixes "Full" and "ReadOnly" in place of indexes.
INSTANTIATE_TEST_SUITE_P(Faults, DiskFaultTest, ::testing::Values(Fault::Full, Fault::ReadOnly),
                         [](const auto &info) { return info.param == Fault::Full ? "Full" : "ReadOnly"; });

class CorruptPreferencesTest : public test::LocalServiceFixture {};

TEST_F(CorruptPreferencesTest, StartGoesOnFromDefaultsAndTheNextWriteRepairsTheFile)
{
    engine::MessengerPair pair;
    engine::MethodChannel native{&pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    test::answerAsIdleHost(native);
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(AppService::preferencesFileName));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The explicit length is needed: without it the constructor would stop before the first
        // zero byte.
        QByteArray garbage("[General\nsession={\"user_type\":\x01\xff\xfe\n=\n[[[\x00\x00", 40);
        garbage.append(QByteArray(4096, '\xff'));
        f.write(garbage);
    }
    VpnApi vpnApi(&pair.app());
    AppService::Options options;
    options.dataDir = dir.path();
    options.systemLocale = QLocale(QLocale::English);
    options.credentials = std::make_shared<MemoryCredentialStore>();
    AppService app(&vpnApi, options);
    runTask(app.init());
    // The fallback of -1 tells a missing type from the guest type 0.
    EXPECT_EQ(app.session().user_type.value_or(-1), 0);
    EXPECT_TRUE(runTask(app.checkLoginKey()));
    app.saveLinkMode(7, QStringLiteral("smart"));

    QSettings again(file, QSettings::IniFormat);
    // QSettings reports a format error for a file it cannot parse, so NoError shows the garbage is
    // gone.
    EXPECT_EQ(again.status(), QSettings::NoError);
    EXPECT_EQ(again.value(QStringLiteral("linkMode_7")).toString(), QStringLiteral("smart"));
}

} // namespace
