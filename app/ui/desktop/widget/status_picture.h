#pragma once
// The "empty" picture of the status views, 40 vertical design units high and redrawn when the scale changes.

#include <QLabel>

namespace larkvale {

class StatusPicture : public QLabel {
    Q_OBJECT
public:
    explicit StatusPicture(QWidget *parent = nullptr);

private:
    void rescale();
    QPixmap m_source;
};

} // namespace larkvale
