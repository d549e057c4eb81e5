#pragma once
// The account-deletion dialog: the service's notice, the password, "Cancel" and "Delete".

#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;

namespace larkvale {

class DeleteAccountCtrl;
class FormField;
class StatusStack;

class DeleteAccountDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *dialogName = "deleteAccountDialog";
    static constexpr const char *passwordName = "deletePassword";
    static constexpr const char *deleteButtonName = "deleteSubmit";
    static constexpr const char *cancelButtonName = "deleteCancel";
    static constexpr const char *noticeName = "deleteNotice";
    static constexpr const char *emailName = "deleteEmail";
    static constexpr int closeDelayMs = 1000;

    // Registers a DeleteAccountCtrl for the dialog's life, starts fetching the notice, shows the dialog and
    // completes when it is closed.
    static QCoro::Task<void> show();

    explicit DeleteAccountDlg(DeleteAccountCtrl *ctrl, QWidget *parent = nullptr);

    // The dialog state: the password as last submitted.
    QString password;

    // The dialog's fixed size, however long the service's notice is.
    QSize sizeHint() const override { return minimumSize(); }

private:
    void showState();
    void submit();

    DeleteAccountCtrl *m_ctrl;
    QWidget *m_form;
    StatusStack *m_stack;
    FormField *m_password;
    QLabel *m_notice;
    QLabel *m_email;
    bool m_running = false;
};

} // namespace larkvale
