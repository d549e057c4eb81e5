#pragma once
// Status view for a load that found nothing: the picture and "No data found", centred.

#include <QWidget>

class QLabel;

namespace larkvale {

class CustomEmptyWidget : public QWidget {
    Q_OBJECT
public:
    explicit CustomEmptyWidget(QWidget *parent = nullptr);

private:
    void retranslate();
    void rescale();
    QLabel *m_text;
};

} // namespace larkvale
