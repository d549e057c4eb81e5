#pragma once
// The connect button: a circle with a light-blue ring whose content follows the link status alone.

#include "app/api/vpn/link_status.h"

#include <QAbstractButton>

namespace larkvale {

enum class LinkHealth;

namespace ui {
class RingSpinner;
}

class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Content { Power, Pause, Spinner, Play };

    // `sizeUnits` is the width and the height in design units.
    explicit LinkButton(double sizeUnits, QWidget *parent = nullptr);

    void setStatus(LinkStatus status);
    LinkStatus status() const { return m_status; }
    // What the button shows for a status.
    static Content contentFor(LinkStatus status);
    Content content() const { return contentFor(m_status); }

    // What a press does now, translated: the button's accessible name. Its description is the state ("Connected").
    static QString actionText(LinkStatus status);
    // What a tunnel being healed is told as: "Connected, but no traffic passes" or "Reconnecting (attempt n)…",
    // translated; empty for any other health.
    static QString healingText(LinkHealth health, int attempt);
    // A translated state told instead of the status's own ("Checking the connection…"); empty: the status's.
    void setStateText(const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void rescale();
    void rename();

    double m_sizeUnits;
    // The focus ring shows only when the keyboard brought the focus here.
    bool m_keyboardFocus = false;
    LinkStatus m_status = LinkStatus::Closed;
    QString m_stateText;
    ui::RingSpinner *m_spinner;
};

} // namespace larkvale
