#pragma once
// The settings page: the account, the language, the local network, three switches (notifications, start at login,
// connect on start), and for members "Delete Account" and
// "Log Out". It keeps no state: it follows the session, the language and the Internet adapter.

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QVBoxLayout;

namespace larkvale {

class AppService;
class LinkCtrl;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *deleteButtonName = "settingsDeleteAccount";
    static constexpr const char *logOutButtonName = "settingsLogOut";

    // Null: the registered instances.
    SettingsPage(AppService *app, LinkCtrl *link, QWidget *parent = nullptr);

    // The logout confirmation; "OK" starts the logout without waiting for it.
    QCoro::Task<void> _logOut();

    // The rows as shown: "label|content" (a two-line content joined by "\n").
    QStringList shownRows() const;
    QRadioButton *languageChoice(const QString &code) const;
    // Writes the diagnostics report to `path` and says how it went; what the export button does once a place is
    // chosen.
    bool exportDiagnostics(const QString &path);

private:
    // Rows are built once; each trigger updates only what it changes.
    void updateSession();
    void updateLanguage();
    void updateAdapter();
    void retranslate();
    void restyle();
    QWidget *_buildRow(const QString &labelKey, QWidget *content);
    QWidget *_buildButtons();
    QLabel *valueLabel();
    void chooseReportPath();
    // A row whose box turns a setting on and off; added to the column with its divider.
    QCheckBox *toggleRow(const QString &labelKey, const char *name, std::function<void(bool)> changed);
    QFrame *divider();

    AppService *m_app;
    LinkCtrl *m_link;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QLabel *m_email;
    QLabel *m_userType;
    QFrame *m_vipDivider;
    QWidget *m_vipRow;
    QLabel *m_vipExpiry;
    QRadioButton *m_english;
    QRadioButton *m_chinese;
    QLabel *m_network;
    QCheckBox *m_notifications;
    QCheckBox *m_startAtLogin;
    QCheckBox *m_connectOnStart;
    QPushButton *m_export;
    QWidget *m_buttons;
    QList<QWidget *> m_rows;
    QSpacerItem *m_beforeLanguage;
    QSpacerItem *m_beforeButtons;
};

} // namespace larkvale
