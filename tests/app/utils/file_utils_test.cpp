/*
 * Tests checksums and encrypted file storage against real files in a temporary directory. The
 * coroutines run to completion through runTask, so a result or exception is there when the next
 * line checks it. The fixture sends the shared logger's lines into a list for the length of one
 * test, which lets the read-failure test check what was logged as well as what was returned.
 */
#include "app/utils/encrypt_utils.h"
#include "app/utils/file_utils.h"
#include "app/utils/log_utils.h"
#include "tests/common/coro_test.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

#include <zlib.h>

using namespace larkvale;
using larkvale::test::runTask;

namespace {

// The file is flushed and closed when f goes out of scope, so a caller can read the bytes right
// after the call. A failed ASSERT_TRUE leaves only this helper, not the test that called it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logger().setOutput([this](const QString &line) { m_lines << line; });
    }
    // The callback captures the fixture, so it is removed before m_lines is destroyed; a line
    // logged later would otherwise be written into a dead object.
    void TearDown() override { logger().setOutput({}); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QStringList m_lines;
};

} // namespace

TEST_F(FileUtilsTest, Crc32Texts)
{
    struct Case {
        QByteArray bytes;
        QString crc;
    };
    // "c" has the CRC 0x06b9df6f, which must lose its leading zero.
    const Case cases[] = {
        {QByteArray("123456789"), QStringLiteral("cbf43926")},
        {QByteArray(), QStringLiteral("0")},
        {QByteArray("a"), QStringLiteral("e8b7be43")},
        {QByteArray("c"), QStringLiteral("6b9df6f")},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString file = path(QStringLiteral("f%1").arg(i++));
        writeBytes(file, c.bytes);
        EXPECT_EQ(runTask(FileUtils().crc32(file)), c.crc) << c.bytes.toStdString();
    }
    EXPECT_EQ(runTask(FileUtils().crc32(path(QStringLiteral("missing")))), QStringLiteral("0"));
}

TEST_F(FileUtilsTest, Crc32StreamsLargeFilesAcrossChunks)
{
    // 3.5 MiB spans several read chunks; compare with one zlib pass over the same bytes.
    QByteArray big(3 * 1024 * 1024 + 512 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 31 + 7) & 0xff);
    writeBytes(path(QStringLiteral("big")), big);
    // Base 16 gives lower-case digits without padding, the same form the table above expects from
    // crc32.
    const QString expected = QString::number(
        static_cast<qulonglong>(::crc32(0, reinterpret_cast<const Bytef *>(big.constData()), big.size())), 16);
    EXPECT_EQ(runTask(FileUtils().crc32(path(QStringLiteral("big")))), expected);
}

TEST_F(FileUtilsTest, EncryptedFileRoundTripAndReplace)
{
    const QString file = path(QStringLiteral("host_config"));
    runTask(FileUtils().writeEncryptStringAsFile(file, QStringLiteral(R"({"hosts":["旧"]})")));
    // Writes to the same path again, so that reading back the first text, or a mix of both, would
    // show that the old content was not replaced.
    runTask(FileUtils().writeEncryptStringAsFile(file, QStringLiteral(R"({"hosts":["新.example"]})")));
    EXPECT_EQ(runTask(FileUtils().readEncryptFileAsString(file)), QStringLiteral(R"({"hosts":["新.example"]})"));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(EncryptUtils().decrypt(QString::fromUtf8(raw.readAll())), QStringLiteral(R"({"hosts":["新.example"]})"));
}

TEST_F(FileUtilsTest, WriteIntoMissingDirectoryThrows)
{
    EXPECT_THROW(
        runTask(FileUtils().writeEncryptStringAsFile(path(QStringLiteral("no/such/dir/f")), QStringLiteral("{}"))),
        std::runtime_error);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("no/such/dir/f"))));
}

TEST_F(FileUtilsTest, ReadFailuresGiveEmptyAndLogError)
{
    EXPECT_EQ(runTask(FileUtils().readEncryptFileAsString(path(QStringLiteral("missing")))), QString());
    // A missing file is not logged. Checking this before the garbage read also ties the single
    // line counted below to that read.
    EXPECT_TRUE(m_lines.isEmpty());

    writeBytes(path(QStringLiteral("garbage")), QByteArray("this is not a ciphertext"));
    EXPECT_EQ(runTask(FileUtils().readEncryptFileAsString(path(QStringLiteral("garbage")))), QString());
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_TRUE(m_lines.first().startsWith(QStringLiteral("  ERROR "))) << m_lines.first().toStdString();
}
