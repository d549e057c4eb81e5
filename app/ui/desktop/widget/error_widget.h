#pragma once
// Status view for a failed load: the picture, the message (or "Request Error") and a "Retry" button.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace larkvale {

class CustomErrorWidget : public QWidget {
    Q_OBJECT
public:
    // A given message shows as it is; without one the translation of "Request Error" shows.
    explicit CustomErrorWidget(std::optional<QString> message = std::nullopt, std::function<void()> retry = {},
                               QWidget *parent = nullptr);

    // The view is kept between failures; each may bring its own message.
    void setMessage(std::optional<QString> message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate();
    void rescale();

    std::optional<QString> m_message;
    std::function<void()> m_retry;
    QWidget *m_picture;
    QLabel *m_text;
    QPushButton *m_button;
};

} // namespace larkvale
