/*
 * Checks which rule files have to be downloaded again. checkAcls takes a group's list, compares
 * the CRC-32 of each named file in the rules subdirectory with the listed text, and returns the
 * entries that are missing or differ, in list order. The fixture points a controller at a
 * temporary directory and captures the log, which tells a file that was compared from a name that
 * was skipped and shows why a check ended early. The last test takes its list from the local
 * service and checks again after downloading.
 */
#include "app/api/http/http_utils.h"
#include "app/api/http/node_helper.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/utils/log_utils.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tools/local-service/node_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

namespace larkvale {
namespace {

using api::AclConfig;
using api::AclGroup;

// An absent crc leaves the field unset, which is a case of its own and not the same as an empty
// text.
AclConfig entry(QString name, std::optional<QString> crc)
{
    AclConfig c;
    c.file_name = std::move(name);
    c.crc32 = std::move(crc);
    // Read from the member, because name has already been moved from.
    c.url = QStringLiteral("https://127.0.0.1/files/") + *c.file_name;
    return c;
}

// The list is present even when it is empty; a group with no list at all has to be built by hand.
AclGroup group(QList<AclConfig> list)
{
    AclGroup g;
    g.group_id = 1;
    g.acl_config = std::move(list);
    return g;
}

QStringList names(const QList<AclConfig> &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c.file_name.value_or(QStringLiteral("<none>"));
    return out;
}

class CheckAclsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_lines.clear();
        // The handler refers to this fixture, so TearDown has to take it out again before the
        // fixture is destroyed.
        logger().setOutput([this](const QString &line) { m_lines << line; });
    }
    void TearDown() override { logger().setOutput({}); }

    // Into the rule files' own subdirectory, where the check looks.
    void write(const QString &name, const QByteArray &content)
    {
        // mkpath also succeeds when the directory is already there, so a test can write several
        // files.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("rules")));
        QFile f(rules() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // A new controller for each call, so nothing is carried over from one check to the next. It
    // lives until runTask has the result.
    QList<AclConfig> check(const AclGroup &g)
    {
        UpdateCtrl ctrl(UpdateCtrl::Options{m_dir.path(), {}});
        return test::runTask(ctrl.checkAcls(g));
    }

    // Both parts must stand in the same line; a level from one line and a text from another do not
    // count.
    bool logged(const QString &level, const QString &part) const
    {
        for (const auto &l : m_lines) {
            if (l.contains(level) && l.contains(part))
                return true;
        }
        return false;
    }

    QString rules() const { return m_dir.filePath(QStringLiteral("rules")); }

    QTemporaryDir m_dir;
    QStringList m_lines;
};

// Four entries cover a match, a missing file, a checksum in the wrong case and one that is absent.
TEST_F(CheckAclsTest, ReturnsMissingAndOutdatedFilesInOrder)
{
    write(QStringLiteral("a.acl"), "123456789"); // CRC-32 cbf43926
    write(QStringLiteral("b.acl"), "123456789");
    write(QStringLiteral("c.acl"), "other");
    const auto out =
        check(group({entry(QStringLiteral("a.acl"), QStringLiteral("cbf43926")),
                     entry(QStringLiteral("missing.acl"), QStringLiteral("1234abcd")),
                     entry(QStringLiteral("b.acl"), QStringLiteral("CBF43926")), // upper case never matches
                     entry(QStringLiteral("c.acl"), std::nullopt)}));            // absent crc32 differs
    EXPECT_EQ(names(out),
              (QStringList{QStringLiteral("missing.acl"), QStringLiteral("b.acl"), QStringLiteral("c.acl")}));
    // The line holds the path, the checksum found and the one listed. A missing file is logged
    // with 0 as the one found.
    EXPECT_TRUE(logged(QStringLiteral("INFO"), rules() + QStringLiteral("/a.acl,cbf43926,cbf43926")));
    EXPECT_TRUE(logged(QStringLiteral("INFO"), rules() + QStringLiteral("/missing.acl,0,1234abcd")));
}

TEST_F(CheckAclsTest, TheCheckEndsSoundlyWhenItsControllerGoesAwayWhileAFileIsRead)
{
    write(QStringLiteral("smart.acl"), "smart");
    write(QStringLiteral("global.acl"), "global");
    auto ctrl = std::make_unique<UpdateCtrl>(UpdateCtrl::Options{m_dir.path(), {}});
    // Started and left at its first wait (the first file is read on a thread); then the owner goes, as a link page
    // closed mid-connect takes its controllers with it. The sanitizers catch any later touch of the controller.
    QCoro::Task<QList<AclConfig>> pending = ctrl->checkAcls(
        group({entry(QStringLiteral("smart.acl"), QStringLiteral("0")), entry(QStringLiteral("global.acl"), {})}));
    // The group was a temporary that ended with the statement above, so the waiting task can lean
    // on neither it nor the controller. It must still go through both files.
    ctrl.reset();
    EXPECT_EQ(names(test::runTask(std::move(pending))),
              (QStringList{QStringLiteral("smart.acl"), QStringLiteral("global.acl")}));
}

TEST_F(CheckAclsTest, OneOutdatedFileOfThreeIsTheOnlyOneReturned)
{
    write(QStringLiteral("smart.acl"), "smart");
    write(QStringLiteral("global.acl"), "global");
    write(QStringLiteral("game.acl"), "game");
    // Builds the text the way the check compares it: lower-case hexadecimal without leading zeros.
    auto crc = [](const QByteArray &b) {
        return QString::number(::crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())), 16);
    };
    const auto out = check(group({entry(QStringLiteral("smart.acl"), crc("smart")),
                                  entry(QStringLiteral("global.acl"), crc("global, older")),
                                  entry(QStringLiteral("game.acl"), crc("game"))}));
    EXPECT_EQ(names(out), QStringList{QStringLiteral("global.acl")});
}

// The comparison is one of text, not of numbers: for a value of 0x0abc1234, "abc1234" matches and
// "0abc1234" does not.
TEST_F(CheckAclsTest, ChecksumWithLeadingZerosMatchesOnlyWithoutThem)
{
    // Find a content whose CRC-32 is below 0x10000000.
    QByteArray content;
    uLong value = 0;
    // Needs no upper bound in practice: about one CRC-32 in sixteen has a zero as its first digit,
    // so a few tries are enough.
    for (int i = 0;; ++i) {
        content = "rules " + QByteArray::number(i);
        value = ::crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size()));
        if (value < 0x10000000)
            break;
    }
    write(QStringLiteral("z.acl"), content);
    const QString bare = QString::number(value, 16);
    const QString padded = QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
    // Makes sure that the two spellings really differ.
    ASSERT_LT(bare.size(), 8);
    EXPECT_TRUE(check(group({entry(QStringLiteral("z.acl"), bare)})).isEmpty());
    EXPECT_EQ(names(check(group({entry(QStringLiteral("z.acl"), padded)}))), QStringList{QStringLiteral("z.acl")});
}

TEST_F(CheckAclsTest, GroupWithoutListGivesNothingAndLogs)
{
    AclGroup g;
    g.group_id = 7;
    // The list is unset here, which counts as a failure: it is logged and gives an empty result,
    // not an exception.
    EXPECT_TRUE(check(g).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("DEBUG"), QStringLiteral("no file list")));
    // An empty list is no failure.
    m_lines.clear();
    EXPECT_TRUE(check(group({})).isEmpty());
    EXPECT_FALSE(logged(QStringLiteral("DEBUG"), QStringLiteral("check acls failed")));
}

TEST_F(CheckAclsTest, NamesThatLeaveTheDirectoryOrAreNoRuleFileNamesAreSkippedUnread)
{
    // A file just outside the directory that a "../" name would reach.
    QDir parent(m_dir.path());
    ASSERT_TRUE(parent.mkdir(QStringLiteral("data")));
    // A controller of its own, one level further down than the one check() would make.
    UpdateCtrl ctrl(UpdateCtrl::Options{m_dir.filePath(QStringLiteral("data")), {}});
    write(QStringLiteral("x"), "outside");
    QList<AclConfig> list;
    for (const QString &bad : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a\\b"), QString(),
                               QStringLiteral("."), QStringLiteral(".."), QStringLiteral("x..y"),
                               // The client's own files, were the rule files beside them.
                               QStringLiteral("preferences.ini"), QStringLiteral("host_config"),
                               QStringLiteral("-rf.acl"), QStringLiteral("rules.acl.exe"), QStringLiteral(".acl")})
        list << entry(bad, QStringLiteral("0"));
    // Comes after all the bad names, so its return shows that a skipped name does not end the
    // check. The file is missing and counts as 0, which differs from 1.
    list << entry(QStringLiteral("ok.acl"), QStringLiteral("1"));
    const auto out = test::runTask(ctrl.checkAcls(group(list)));
    EXPECT_EQ(names(out), QStringList{QStringLiteral("ok.acl")});
    EXPECT_TRUE(logged(QStringLiteral("WARNING"), QStringLiteral("\"../x\"")));
    // A compared file leaves an INFO line with its path followed by a comma; none for x means that
    // it was never compared.
    EXPECT_FALSE(logged(QStringLiteral("INFO"), QStringLiteral("/x,")));
}

// A read failure is not passed on to the caller: the entries found before it are returned, and
// those after it are not looked at.
TEST_F(CheckAclsTest, AnUnreadableFileEndsTheCheckWithWhatWasFound)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("rules/dir.acl"))); // exists, cannot be read as a file
    const auto out = check(group({entry(QStringLiteral("first.acl"), QStringLiteral("1")),
                                  entry(QStringLiteral("dir.acl"), QStringLiteral("1")),
                                  entry(QStringLiteral("last.acl"), QStringLiteral("1"))}));
    // first.acl is missing and so was already found; last.acl is missing too, but the check had
    // ended before it.
    EXPECT_EQ(names(out), QStringList{QStringLiteral("first.acl")});
    EXPECT_TRUE(logged(QStringLiteral("DEBUG"), QStringLiteral("check acls failed")));
}

// The service's published checksums agree with the files it serves: after downloading, nothing is outdated.
class CheckAclsServiceTest : public test::LocalServiceFixture {};

TEST_F(CheckAclsServiceTest, DownloadedRuleFilesMatchTheNodeList)
{
    s_service->seedDemo();
    localservice::seedNodeDemo(*s_service);
    QTemporaryDir dir;
    const auto nodes = test::runTask(api::NodeHelper().queryNodeListV2());
    ASSERT_FALSE(nodes.isEmpty());
    const AclGroup g = *nodes.front().acl_group;
    UpdateCtrl ctrl(UpdateCtrl::Options{dir.path(), {}});
    const auto before = test::runTask(ctrl.checkAcls(g));
    // The directory is still empty, so each listed file must be reported as missing.
    ASSERT_EQ(before.size(), g.acl_config->size());
    // Saved under rulesDir() with the listed name, the place where the next check looks.
    for (const auto &c : before)
        ASSERT_TRUE(test::runTask(api::HttpUtils().downloadFile(*c.url, ctrl.rulesDir() + u'/' + *c.file_name)));
    // Passes only if the service writes its checksums in the same form as the check, lower case
    // and without leading zeros.
    EXPECT_TRUE(test::runTask(ctrl.checkAcls(g)).isEmpty());
}

} // namespace
} // namespace larkvale
