#pragma once
// A vector picture drawn at whatever size the widget has (the logo).

#include <QSvgRenderer>
#include <QWidget>

namespace larkvale {

class SvgPicture : public QWidget {
    Q_OBJECT
public:
    // `asset`: a path under the application's assets, e.g. "icons/ic_logo.svg".
    explicit SvgPicture(const QString &asset, QWidget *parent = nullptr);

    bool isValid() const { return m_renderer.isValid(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer m_renderer;
};

} // namespace larkvale
