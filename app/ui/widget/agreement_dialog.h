#pragma once
// The first-run agreement: the notice with its links to the two documents, "Disagree" (exits) and "Agree".

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace larkvale {

class AppService;
class VpnApi;

class AgreementDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *dialogName = "agreementDialog";
    static constexpr const char *titleName = "agreementTitle";
    static constexpr const char *bodyName = "agreementBody";
    static constexpr const char *disagreeButtonName = "agreementDisagree";
    static constexpr const char *agreeButtonName = "agreementAgree";

    // Shows the dialog (not closed by an outside click or Escape) and completes once "Agree" closed it.
    // Null services: the registered ones.
    static QCoro::Task<void> show(AppService *app, VpnApi *vpnApi);

    // Null: the registered services.
    AgreementDialog(AppService *app, VpnApi *vpnApi, QWidget *parent = nullptr);

    // The body as markup: the text's own characters escaped, the bracketed names as links to their documents.
    static QString _buildTextSpan(const QString &text);

private:
    void retranslate();

    AppService *m_app;
    VpnApi *m_vpnApi;
    QLabel *m_title;
    QTextBrowser *m_body;
    QPushButton *m_disagree;
    QPushButton *m_agree;
};

} // namespace larkvale
