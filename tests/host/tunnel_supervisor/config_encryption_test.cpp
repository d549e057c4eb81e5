#include "host/tunnel/config_encryption.h"
#include "host/tunnel/host_settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using namespace larkvale::host;
namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decrypts independently of the writer: AES-128-CBC, padding checked by OpenSSL.
std::optional<std::string> decrypt(const std::vector<unsigned char> &data, const config_cipher::Bytes &key,
                                   const config_cipher::Bytes &iv)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::vector<unsigned char> out(data.size() + 16);
    int n = 0, tail = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return std::nullopt;
    return std::string(out.begin(), out.begin() + n + tail);
}

const config_cipher::Bytes kKey = config_cipher::wordsToBytes(config_cipher::kKeyWords);
const config_cipher::Bytes kIv = config_cipher::wordsToBytes(config_cipher::kIvWords);

} // namespace

TEST(ConfigEncryption, FileLengthIsPlaintextWithZeroByteRoundedUpToWholeBlocks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("config").toStdString();
    const std::vector<std::pair<std::size_t, std::size_t>> cases{{0, 16}, {14, 16}, {15, 32}, {31, 48}, {1000, 1008}};
    for (const auto &[textLength, fileLength] : cases) {
        ASSERT_TRUE(writeEncryptedConfig(std::string(textLength, 'x'), path));
        EXPECT_EQ(fs::file_size(path), fileLength) << textLength;
    }
}

TEST(ConfigEncryption, DecryptsToTheTextAndZeroByteAndRewritesIdentically)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("config").toStdString();
    // A longer file from an earlier open, readable by everyone: it is cut to size and narrowed.
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(300, '#');
    }
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    const std::string text = R"({"server":"节点.example","password":"p\"w","mtu":1500})";
    ASSERT_TRUE(writeEncryptedConfig(text, path));
    const auto first = readFile(path);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const auto plain = decrypt(first, kKey, kIv);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, text + std::string(1, '\0'));
    EXPECT_EQ(first, encryptConfig(text, kKey, kIv));

    ASSERT_TRUE(writeEncryptedConfig(text, path));
    EXPECT_EQ(readFile(path), first);
}

TEST(ConfigEncryption, KeyAndIvAreWordsLeastSignificantByteFirstAndOverridable)
{
    const auto bytes = config_cipher::wordsToBytes({0x04030201u, 0x08070605u, 0x0c0b0a09u, 0x100f0e0du});
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], i + 1);
    EXPECT_EQ(HostSettings::configKey(), kKey);
    EXPECT_EQ(HostSettings::configIv(), kIv);
    EXPECT_FALSE(config_cipher::parseWords("01020304 05060708 090a0b0c"));
    EXPECT_FALSE(config_cipher::parseWords("01020304 05060708 090a0b0c 0d0e0f1g"));

    QTemporaryDir dir;
    const std::string path = dir.filePath("config").toStdString();
    ::setenv(config_cipher::kKeyVariable, "00000001,00000002,00000003,00000004", 1);
    EXPECT_TRUE(writeEncryptedConfig("{}", path));
    const auto overridden = readFile(path);
    ::setenv(config_cipher::kKeyVariable, "not words", 1);
    EXPECT_FALSE(writeEncryptedConfig("{}", path)) << "a malformed key must not silently fall back";
    ::unsetenv(config_cipher::kKeyVariable);

    EXPECT_EQ(decrypt(overridden, config_cipher::wordsToBytes({1, 2, 3, 4}), kIv), std::string("{}") + '\0');
}

TEST(ConfigEncryption, MissingDirectoryIsReportedAsFailure)
{
    QTemporaryDir dir;
    EXPECT_FALSE(writeEncryptedConfig("{}", dir.filePath("missing/config").toStdString()));
    EXPECT_FALSE(fs::exists(dir.filePath("missing").toStdString()));
}
