#include "app/ui/format/locale_string.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace larkvale;
using larkvale::ui::Translator;

namespace {

class Translations : public ::testing::Test {
protected:
    void SetUp() override { LocaleString().install(); }
    void TearDown() override { Translator::instance().setLocale(std::nullopt); }
    static QString in(QLocale::Language language, QLocale::Territory territory, const QString &key)
    {
        Translator::instance().setLocale(QLocale(language, territory));
        return ui::tr(key);
    }
};

} // namespace

// Every key the code hands to the translator, found where it is written: tr(QStringLiteral("...")) for a text
// looked up at once, trKey("...") for a key kept and looked up when drawn.
QSet<QString> keysInSources()
{
    const QDir root(qEnvironmentVariable("LARKVALE_SOURCE_DIR"));
    const QRegularExpression use(
        QStringLiteral(R"re(\b(?:tr\(\s*QStringLiteral|trKey)\(\s*"((?:[^"\\]|\\.)*)"\s*\))re"));
    const QRegularExpression comment(QStringLiteral(R"(^\s*//[^\n]*)"), QRegularExpression::MultilineOption);
    QSet<QString> keys;
    for (const char *folder : {"app", "platform"}) {
        QDirIterator it(root.filePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
            // Comments may show the pattern without being a lookup.
            const QString text = QString::fromUtf8(file.readAll()).remove(comment);
            for (const auto &m : use.globalMatch(text))
                keys.insert(m.captured(1));
        }
    }
    return keys;
}

TEST_F(Translations, EveryKeyTheCodeLooksUpIsInBothLanguages)
{
    const QSet<QString> keys = keysInSources();
    // The scan reads the sources at all: one key of each way of writing it.
    ASSERT_TRUE(keys.contains(QStringLiteral("Please choice node")));
    ASSERT_TRUE(keys.contains(QStringLiteral("Data Plan")));
    const LocaleString table;
    ASSERT_EQ(table.keys().size(), 2);
    for (const QString &language : table.keys().keys()) {
        const auto &texts = table.keys().value(language);
        for (const QString &key : keys) {
            EXPECT_TRUE(texts.contains(key)) << language.toStdString() << " lacks " << key.toStdString();
            EXPECT_FALSE(texts.value(key).isEmpty()) << language.toStdString() << " " << key.toStdString();
        }
    }
    // And the two tables hold the same keys, in table order.
    for (const QString &key : LocaleString::keyOrder()) {
        EXPECT_TRUE(table.keys().value(QStringLiteral("en_US")).contains(key)) << key.toStdString();
        EXPECT_FALSE(table.keys().value(QStringLiteral("zh_CN")).value(key).isEmpty()) << key.toStdString();
    }
}

TEST_F(Translations, LookupFollowsTheLocale)
{
    struct Case {
        QLocale::Language language;
        QLocale::Territory territory;
        const char *key;
        const char *text;
    };
    const Case cases[] = {
        {QLocale::Chinese, QLocale::China, "Link", "连接"},
        {QLocale::English, QLocale::UnitedStates, "Link", "Link"},
        {QLocale::English, QLocale::UnitedStates, "guest", "guest"},
        {QLocale::Chinese, QLocale::China, "guest", "guest"},
        {QLocale::Chinese, QLocale::China, "Free", "免费"},
        {QLocale::English, QLocale::UnitedStates, "opened", "Connected"},
        {QLocale::Chinese, QLocale::China, "opened", "已经连接"},
        // Same language, other country: the zh_CN table by the prefix step.
        {QLocale::Chinese, QLocale::Taiwan, "No data found", "没有数据"},
        // English of another country reaches en_US the same way; an unknown language shows the key.
        {QLocale::English, QLocale::UnitedKingdom, "closed", "Disconnected"},
        {QLocale::French, QLocale::France, "closed", "closed"},
        {QLocale::Chinese, QLocale::China, "Maybe No Internet,Please retry", "也许是没有联网,请重试"},
        {QLocale::Chinese, QLocale::China, "Maybe No Internet, Please retry", "Maybe No Internet, Please retry"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(in(c.language, c.territory, QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.key;
}

TEST_F(Translations, NoLocaleReturnsTheKey)
{
    Translator::instance().setLocale(std::nullopt);
    EXPECT_EQ(ui::tr(QStringLiteral("Link")), QStringLiteral("Link"));
    EXPECT_EQ(ui::tr(QStringLiteral("opened")), QStringLiteral("opened"));
}

TEST_F(Translations, MultiLineTextsAndDocumentAddresses)
{
    for (const auto language : {QLocale::English, QLocale::Chinese}) {
        const auto territory = language == QLocale::English ? QLocale::UnitedStates : QLocale::China;
        EXPECT_EQ(in(language, territory, QStringLiteral("upgrade_vip_for_node_tips")).split(u'\n').size(), 2);
        // The agreement text names the user agreement at pieces 1 and 5 and the privacy policy at 3 and 7.
        const QStringList pieces =
            in(language, territory, QStringLiteral("Must Read")).split(QRegularExpression(QStringLiteral("[《》]")));
        ASSERT_GE(pieces.size(), 8);
        EXPECT_EQ(pieces[1], in(language, territory, QStringLiteral("User Agreement")));
        EXPECT_EQ(pieces[5], pieces[1]);
        EXPECT_EQ(pieces[3], in(language, territory, QStringLiteral("Privacy Policy")));
        EXPECT_EQ(pieces[7], pieces[3]);
    }
    EXPECT_EQ(in(QLocale::English, QLocale::UnitedStates, QStringLiteral("privacy_url")),
              QStringLiteral("/user_files/privacy_en.html"));
    EXPECT_EQ(in(QLocale::Chinese, QLocale::China, QStringLiteral("agreement_url")),
              QStringLiteral("/user_files/agreement.html"));
    // The paths are resolved on the maker's site (built-in value here).
    EXPECT_EQ(LocaleString::documentUrl(QStringLiteral("agreement_url")),
              QStringLiteral("https://www.larkvale.example/user_files/agreement.html"));
}

TEST_F(Translations, ChangingTheLocaleTellsTheViews)
{
    int told = 0;
    QObject context;
    Translator::instance().localeChanged.watch(&context, [&told] { ++told; });
    Translator::instance().setLocale(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(told, 1);
}
