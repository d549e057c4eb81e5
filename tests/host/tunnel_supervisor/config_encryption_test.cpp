/*
 * Checks the encrypted config file from both ends: the bytes writeEncryptedConfig leaves on disk,
 * and what the system's AES provider gets back from them. The text is followed by a zero byte,
 * padded and encrypted with a fixed key and IV, so equal input must give equal files, and recorded
 * ciphertexts can be compared on each platform. The last tests cover the key override through the
 * environment, which is shared by the whole process and has to be undone, and a target directory
 * that does not exist.
 */
#include "host/tunnel/config_encryption.h"
#include "host/tunnel/host_settings.h"
#include "platform/os/aes_cbc.h"
#include "tests/common/system_access.h"
#include "tests/common/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace larkvale::host;
using larkvale::os::AesCbc;
using larkvale::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, which then fails the comparison in the
// caller.
std::vector<unsigned char> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes two digits per byte; a last unpaired digit is dropped and an empty string gives no bytes.
std::vector<unsigned char> fromHex(const std::string &hex)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Decrypts with the system's AES provider and checks the padding.
std::optional<std::string> decrypt(const std::vector<unsigned char> &data, const config_cipher::Bytes &key,
                                   const config_cipher::Bytes &iv)
{
    const auto plain = AesCbc::decrypt(key, iv, data.data(), data.size());
    if (!plain)
        return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

const config_cipher::Bytes kKey = config_cipher::wordsToBytes(config_cipher::kKeyWords);
const config_cipher::Bytes kIv = config_cipher::wordsToBytes(config_cipher::kIvWords);

} // namespace

TEST(ConfigEncryption, FileLengthIsPlaintextWithZeroByteRoundedUpToWholeBlocks)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("config");
    // Padding adds at least one byte. 14 characters and the zero byte make 15, padded to 16; 15
    // characters make 16, already a whole block, so a full block of padding follows and the file
    // has 32.
    const std::vector<std::pair<std::size_t, std::size_t>> cases{{0, 16}, {14, 16}, {15, 32}, {31, 48}, {1000, 1008}};
    for (const auto &[textLength, fileLength] : cases) {
        ASSERT_TRUE(writeEncryptedConfig(std::string(textLength, 'x'), path));
        EXPECT_EQ(fs::file_size(path), fileLength) << textLength;
    }
}

TEST(ConfigEncryption, DecryptsToTheTextAndZeroByteAndRewritesIdentically)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("config");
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
    if (larkvale::test::fileAccessIsEnforced()) {
        EXPECT_TRUE(larkvale::test::onlyOwnerCanAccess(path)) << larkvale::test::describeAccess(path);
    }

    const auto plain = decrypt(first, kKey, kIv);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, text + std::string(1, '\0'));
    // The file is the bare ciphertext, with no header or length in front.
    EXPECT_EQ(first, encryptConfig(text, kKey, kIv));

    // The second write goes over an existing file of the same size; with a fixed IV the bytes must
    // not change.
    ASSERT_TRUE(writeEncryptedConfig(text, path));
    EXPECT_EQ(readFile(path), first);
}

TEST(ConfigEncryption, EverySystemWritesTheSameBytes)
{
    // Written by OpenSSL's AES-128-CBC with the built-in key and IV; the Windows provider must match byte for byte.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "7bc83bb807a9eb8bcb21067471a626db"},
        {R"({"server":"a"})", "17dceb5a62bda255ffa031a0f12f01ea"},
        {R"({"server":"ab"})", "97f6467586d4400c2dc610e0205a9472af0e95075e73b697dcb94a664a999330"},
        {R"({"server":"节点.example","mtu":1500})",
         "df3fcd82e8930fb31443786c628dbb43be6c23321631e89c9c785b083f2fb580411a51be3a56205d8cda4c5ac8f020c1"},
    };
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("config");
    // The 14-character text still fits one block with its zero byte (32 hex digits); one character
    // more needs two (64 digits).
    for (const auto &[text, hex] : cases) {
        ASSERT_TRUE(writeEncryptedConfig(text, path)) << text;
        EXPECT_EQ(readFile(path), fromHex(hex)) << text;
    }

    // The AES-128-CBC example of NIST SP 800-38A (F.2.1), then one block of padding.
    const auto nistKey = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto nistIv = fromHex("000102030405060708090a0b0c0d0e0f");
    AesCbc::Block key{}, iv{};
    std::copy(nistKey.begin(), nistKey.end(), key.begin());
    std::copy(nistIv.begin(), nistIv.end(), iv.begin());
    const auto plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const auto cipher = AesCbc::encrypt(key, iv, plain.data(), plain.size());
    ASSERT_TRUE(cipher);
    EXPECT_EQ(*cipher, fromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                               "55e21d7100b988ffec32feeafaf23538"));
    // Decryption takes the padding off again: 48 bytes of ciphertext give back the 32 of the
    // example.
    EXPECT_EQ(AesCbc::decrypt(key, iv, cipher->data(), cipher->size()), plain);
    // Bad padding and a length off the block size do not decrypt.
    auto damaged = *cipher;
    // One changed bit garbles the whole block it belongs to after decryption, here the one that
    // holds nothing but padding.
    damaged.back() ^= 0x01;
    EXPECT_FALSE(AesCbc::decrypt(key, iv, damaged.data(), damaged.size()));
    EXPECT_FALSE(AesCbc::decrypt(key, iv, cipher->data(), cipher->size() - 1));
}

TEST(ConfigEncryption, KeyAndIvAreWordsLeastSignificantByteFirstAndOverridable)
{
    // 0x04030201 becomes the bytes 01 02 03 04, so the four words together count from 1 to 16.
    const auto bytes = config_cipher::wordsToBytes({0x04030201u, 0x08070605u, 0x0c0b0a09u, 0x100f0e0du});
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], i + 1);
    // Needs the key variable unset, so it stands before the lines that set it.
    EXPECT_EQ(HostSettings::configKey(), kKey);
    EXPECT_EQ(HostSettings::configIv(), kIv);
    // Three words are too few, and in the next line the last word ends in a character that is no
    // hex digit.
    EXPECT_FALSE(config_cipher::parseWords("01020304 05060708 090a0b0c"));
    EXPECT_FALSE(config_cipher::parseWords("01020304 05060708 090a0b0c 0d0e0f1g"));

    TempDir dir;
    const std::string path = dir.filePath("config");
    larkvale::test::setEnv(config_cipher::kKeyVariable, "00000001,00000002,00000003,00000004");
    EXPECT_TRUE(writeEncryptedConfig("{}", path));
    // Read now, because the same path is written to again below with a malformed key.
    const auto overridden = readFile(path);
    larkvale::test::setEnv(config_cipher::kKeyVariable, "not words");
    EXPECT_FALSE(writeEncryptedConfig("{}", path)) << "a malformed key must not silently fall back";
    // The environment outlives this test; a malformed key left behind would make later writes in
    // this process fail.
    larkvale::test::unsetEnv(config_cipher::kKeyVariable);

    // Decrypting with the new key and the built-in IV shows that overriding one leaves the other
    // alone.
    EXPECT_EQ(decrypt(overridden, config_cipher::wordsToBytes({1, 2, 3, 4}), kIv), std::string("{}") + '\0');
}

TEST(ConfigEncryption, MissingDirectoryIsReportedAsFailure)
{
    TempDir dir;
    // The writer must not create the missing parent directory itself.
    EXPECT_FALSE(writeEncryptedConfig("{}", dir.filePath("missing/config")));
    EXPECT_FALSE(fs::exists(dir.filePath("missing")));
}
