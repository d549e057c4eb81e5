#include "app/ui/controller/update_ctrl.h"

#include "app/api/http/update_helper.h"
#include "app/config/platform_config.h"
#include "app/ui/controller/app_service.h"
#include "app/utils/log_utils.h"
#include "app/utils/semver.h"
#include "app/utils/url_utils.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/service_registry.h"
#include "platform/ui/translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace larkvale {

namespace {

QString jsonText(const api::VersionInfo &info)
{
    return QString::fromStdString(info.toJson().dump());
}

SemVer requireVersion(const std::optional<QString> &name, const char *whose)
{
    const auto v = SemVer::parse(name.value_or(QString()));
    if (!v)
        throw std::runtime_error(std::string(whose) + " version name is not a version: \"" +
                                 name.value_or(QString()).toStdString() + "\"");
    return *v;
}

// The dialog's content: title, three left-aligned lines, "Later" and "Upgrade". Texts follow the language.
QWidget *makeUpgradeContent(const api::VersionInfo &current, const api::VersionInfo &latest)
{
    auto *card = new QWidget;
    card->setObjectName(QString::fromLatin1(UpdateCtrl::dialogName));
    card->setMinimumWidth(ui::DesignUnits::instance().wi(300));
    card->setMaximumWidth(ui::DesignUnits::instance().wi(460));

    auto *title = new QLabel(card);
    title->setObjectName(QStringLiteral("upgradeTitle"));
    auto *currentLine = new QLabel(card);
    currentLine->setObjectName(QStringLiteral("upgradeCurrent"));
    auto *newLine = new QLabel(card);
    newLine->setObjectName(QStringLiteral("upgradeNew"));
    auto *notes = new QLabel(latest.message.value_or(QString()), card);
    notes->setObjectName(QStringLiteral("upgradeMessage"));
    notes->setWordWrap(true);
    // Release notes are shown as they came, never interpreted as markup.
    notes->setTextFormat(Qt::PlainText);
    for (QLabel *l : {title, currentLine, newLine, notes})
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *later = new QPushButton(card);
    later->setObjectName(QString::fromLatin1(UpdateCtrl::laterButtonName));
    auto *upgrade = new QPushButton(card);
    upgrade->setObjectName(QString::fromLatin1(UpdateCtrl::upgradeButtonName));
    for (QPushButton *b : {later, upgrade}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
    }

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 16, 12);
    column->setSpacing(8);
    column->addWidget(title);
    column->addWidget(currentLine);
    column->addWidget(newLine);
    column->addWidget(notes);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(later);
    row->addWidget(upgrade);
    column->addSpacing(6);
    column->addLayout(row);

    const QString currentName = current.version_name.value_or(QString());
    const QString latestName = latest.version_name.value_or(QString());
    auto retranslate = [=] {
        title->setText(ui::tr(QStringLiteral("Upgrade Tips")));
        currentLine->setText(ui::tr(QStringLiteral("Current version")) + QStringLiteral(" : ") + currentName);
        newLine->setText(ui::tr(QStringLiteral("New version")) + QStringLiteral(" : ") + latestName);
        later->setText(ui::tr(QStringLiteral("Later")));
        upgrade->setText(ui::tr(QStringLiteral("Upgrade")));
        const int text = qRound(ui::usp(14));
        const int button = qRound(ui::usp(16));
        card->setStyleSheet(QStringLiteral("#upgradeTitle { color: #1F2430; font-size: %1px; font-weight: 600; }"
                                           "QLabel { color: #4A4F5C; font-size: %2px; }"
                                           "QPushButton { color: #5078DB; font-size: %3px; border: none;"
                                           " padding: 8px 14px; background: transparent; }")
                                .arg(qRound(ui::usp(17)))
                                .arg(text)
                                .arg(button));
        card->adjustSize();
    };
    retranslate();
    QObject::connect(&ui::Translator::instance(), &ui::Translator::localeChanged, card, retranslate);
    QObject::connect(&ui::DesignUnits::instance(), &ui::DesignUnits::scaleChanged, card, retranslate);

    QObject::connect(later, &QPushButton::clicked, card, [card] { ui::Dialogs::close(card); });
    const QString url = latest.url.value_or(QString());
    // The dialog stays open so the user can still pick "Later" after the browser opened.
    QObject::connect(upgrade, &QPushButton::clicked, card, [card, url] {
        if (url.isEmpty())
            return;
        QCoro::connect(UrlUtils::openUrl(url), card, [] {});
    });
    return card;
}

} // namespace

UpdateCtrl::UpdateCtrl(Options options) : m_options(std::move(options)) {}

QCoro::Task<void> UpdateCtrl::checkUpdate()
{
    newVersion = false;
    checking = true;
    try {
        const api::VersionInfo latest = co_await _queryVersionInfo(QStringLiteral("Windows"));
        checking = false;
        const api::VersionInfo current = currentVersionInfo();
        logger().d(QStringLiteral("new version info:") + jsonText(latest));
        logger().d(QStringLiteral("current version info:") + jsonText(current));
        if (requireVersion(latest.version_name, "new") > requireVersion(current.version_name, "current")) {
            newVersion = true;
            co_await _showUpgradeDialog(current, latest);
        }
    } catch (const std::exception &e) {
        checking = false;
        logger().d(QStringLiteral("check update failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        checking = false;
        logger().d(QStringLiteral("check update failed"));
    }
}

QCoro::Task<api::VersionInfo> UpdateCtrl::_queryVersionInfo(QString platform)
{
    if (platform != QLatin1String("Windows"))
        throw std::invalid_argument("no version check for platform " + platform.toStdString());
    co_return co_await api::UpdateHelper().getNewVersion();
}

QCoro::Task<void> UpdateCtrl::_showUpgradeDialog(api::VersionInfo current, api::VersionInfo latest)
{
    co_await ui::Dialogs::show(makeUpgradeContent(current, latest), true);
}

QCoro::Task<QList<api::AclConfig>> UpdateCtrl::checkAcls(api::AclGroup group)
{
    QList<api::AclConfig> outdated;
    try {
        if (!group.acl_config)
            throw std::runtime_error("the routing-rule group has no file list");
        const QString dir = dataDir();
        for (const api::AclConfig &entry : *group.acl_config) {
            const QString name = entry.file_name.value_or(QString());
            if (!isPlainFileName(name)) {
                // Never read or written: the name would reach outside the data directory.
                logger().w(QStringLiteral("skipping rule file with unusable name \"%1\"").arg(name));
                continue;
            }
            const QString path = dir + u'/' + name;
            const QString local = co_await m_fileUtils.crc32(path);
            logger().i(QStringList{path, local, entry.crc32.value_or(QString())}.join(u','));
            if (!entry.crc32 || *entry.crc32 != local)
                outdated.append(entry);
        }
    } catch (const std::exception &e) {
        logger().d(QStringLiteral("check acls failed: ") + QString::fromUtf8(e.what()));
    }
    co_return outdated;
}

api::VersionInfo UpdateCtrl::currentVersionInfo()
{
    const PlatformConfig &p = PlatformConfig::instance();
    api::VersionInfo v;
    v.version_name = p.versionName;
    v.version_code = p.versionCode;
    return v;
}

bool UpdateCtrl::isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(u'\0'));
}

QString UpdateCtrl::dataDir() const
{
    if (!m_options.dataDir.isEmpty())
        return m_options.dataDir;
    if (const AppService *app = ui::ServiceRegistry::find<AppService>())
        return app->dataDir;
    throw std::runtime_error("no application-support directory: the settings store is not registered");
}

} // namespace larkvale
