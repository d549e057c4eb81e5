#include "app/utils/encrypt_utils.h"

#include <gtest/gtest.h>

#include <stdexcept>

using larkvale::EncryptUtils;

TEST(EncryptUtils, RoundTripsJsonTexts)
{
    const EncryptUtils utils;
    for (const QString &text : {QStringLiteral("{}"), QStringLiteral(R"({"email":"a+b@x.cn","password":"密码🔒"})"),
                               QStringLiteral(R"([1,2,{"名字":"云雀快线 🐦","n":null}])")}) {
        const QString cipher = utils.encrypt(text);
        EXPECT_NE(cipher, text);
        EXPECT_EQ(utils.decrypt(cipher), text) << text.toStdString();
    }
}

TEST(EncryptUtils, EmptyTextIsOneBlock)
{
    const QString cipher = EncryptUtils().encrypt(QString());
    EXPECT_EQ(cipher.size(), 24);
    EXPECT_TRUE(cipher.endsWith(QStringLiteral("==")));
    // Produced independently with `openssl enc -aes-256-cbc` under the built-in key and a zero IV.
    EXPECT_EQ(cipher, QStringLiteral("qO9OisYqpgCVj6XQyE5EMA=="));
}

TEST(EncryptUtils, ReadsTheEarlierCounterModeFormat)
{
    // AES-256-CTR from a zero counter block over the PKCS#7-padded UTF-8 text, made with openssl.
    const EncryptUtils utils;
    EXPECT_EQ(utils.decrypt(QStringLiteral("HDEsZwF9/k1CqPtPKq7xiTRgFfqYevluJL/zUCGoqH8=")),
              QStringLiteral(R"({"user":"老用户","n":1})"));
    EXPECT_EQ(utils.old_decrypt(QStringLiteral("CXwtNA58sxlAIQ/urFY1bg==")), QStringLiteral("not json at all"));
}

TEST(EncryptUtils, CbcResultThatIsNotJsonFallsThroughToEarlierFormat)
{
    // This counter-mode text also unpads cleanly under CBC, but to bytes that are not JSON.
    const QString legacy = QStringLiteral("HDEyNl4tvRUDJB6oqlIwJIznB+aKJOlnN7/zUCGoqH8=");
    EXPECT_EQ(EncryptUtils().decrypt(legacy), QStringLiteral(R"({"k":"abcdefghiK00000023"})"));
    // A CBC text of non-JSON content is not accepted as the current format either.
    EXPECT_THROW(EncryptUtils().decrypt(QStringLiteral("EAioz+tJWfu5WvUgFG9xxA==")), std::runtime_error);
}

TEST(EncryptUtils, GarbageRaises)
{
    const EncryptUtils utils;
    for (const QString &bad : {QStringLiteral("%%% not base64 %%%"), QString(), QStringLiteral("AAAA"),
                              QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==")}) {
        EXPECT_THROW(utils.decrypt(bad), std::runtime_error) << bad.toStdString();
    }
}

TEST(EncryptUtils, AnotherKeyCannotRead)
{
    const QString cipher = EncryptUtils().encrypt(QStringLiteral(R"({"a":1})"));
    EXPECT_THROW(EncryptUtils(QStringLiteral("another-key-text-of-32-chars-ok!")).decrypt(cipher), std::runtime_error);
}

TEST(EncryptUtils, Md5IsLowerCaseHex)
{
    EXPECT_EQ(EncryptUtils::md5(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(EncryptUtils::md5(QStringLiteral("云雀快线")), QStringLiteral("afb028b0b89222efaa547e5074c883fc"));
}
