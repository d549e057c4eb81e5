#pragma once
// The first screen: the logo, a moving bar and the current start-up step, or the failure with "Retry". While it
// shows, the design units follow the window; once it is gone they stay as they are.

#include "app/ui/controller/welcome_ctrl.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace larkvale {

class CustomErrorWidget;
class LinearProgressBar;
class SvgPicture;

class WelcomePage : public QWidget {
    Q_OBJECT
public:
    // Shows `ctrl`'s check, and starts it once shown unless it runs already.
    explicit WelcomePage(WelcomeCtrl *ctrl, QWidget *parent = nullptr);
    ~WelcomePage() override;

    WelcomeCtrl *ctrl() const { return m_ctrl; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _buildPage();
    QWidget *_buildLoading();
    void rescale();

    WelcomeCtrl *m_ctrl;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    SvgPicture *m_logo;
    LinearProgressBar *m_bar;
    QLabel *m_message;
    QPointer<CustomErrorWidget> m_error;
};

} // namespace larkvale
