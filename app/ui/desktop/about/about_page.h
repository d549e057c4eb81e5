#pragma once
// The "About" page: logo, product and version, the three documents, the update line and the maker's site.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace larkvale {

class AppService;
class LinkCtrl;
class UpdateCtrl;

namespace ui {
class RingSpinner;
}

class AboutPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *pageName = "aboutPage";
    static constexpr const char *logoName = "aboutLogo";
    static constexpr const char *productName = "aboutProduct";
    static constexpr const char *versionName = "aboutVersion";
    static constexpr const char *agreementButtonName = "aboutAgreement";
    static constexpr const char *privacyButtonName = "aboutPrivacy";
    static constexpr const char *disclaimerButtonName = "aboutDisclaimer";
    static constexpr const char *updateSpinnerName = "aboutUpdateSpinner";
    static constexpr const char *updateButtonName = "aboutCheckUpdate";
    static constexpr const char *makerSiteName = "aboutMakerSite";

    // `link`, when given, adds the tunnel's history to the diagnostics report.
    AboutPage(AppService *app, UpdateCtrl *update, QWidget *parent = nullptr, LinkCtrl *link = nullptr);

private:
    // An outlined button 200 units wide with a semi-bold label; `labelKey` follows the language.
    QPushButton *_buildButton(const QString &labelKey, std::function<void()> action);
    // Spinner while checking; else the button when the last check found a newer version; else nothing.
    void buildUpdateLine();
    void retranslate();
    void restyle();
    void open(const QString &url);

    AppService *m_app;
    UpdateCtrl *m_update;
    QWidget *m_logo;
    QLabel *m_product;
    QLabel *m_version;
    QList<std::pair<QPushButton *, QString>> m_buttons;
    QWidget *m_updateLine;
    ui::RingSpinner *m_spinner;
    QPushButton *m_checkUpdate;
    QPushButton *m_makerSite;
};

} // namespace larkvale
