#pragma once
// The pill the link page uses for the node and the connection mode: icon, title, optional subtitle, chevron.

#include <QAbstractButton>
#include <QColor>
#include <QUrl>

#include <optional>

namespace larkvale {

namespace ui {
class NetworkImage;
}

class NavigationButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NavigationButton(QWidget *parent = nullptr);

    void setIconUrl(const QUrl &url);
    void setTitle(const QString &title);
    // No subtitle: the pill has none (not even an empty gap).
    void setSubtitle(std::optional<QString> subtitle, QColor color = {});

    QString title() const { return m_title; }
    std::optional<QString> subtitle() const { return m_subtitle; }
    QColor subtitleColor() const { return m_subtitleColor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont titleFont() const;
    QFont subtitleFont() const;

    ui::NetworkImage *m_icon;
    QString m_title;
    std::optional<QString> m_subtitle;
    QColor m_subtitleColor;
};

} // namespace larkvale
