#pragma once
// Status view for a load in progress: a spinning ring in the primary blue, centred.

#include <QWidget>

namespace larkvale {

namespace ui {
class RingSpinner;
}

class CustomLoadingWidget : public QWidget {
    Q_OBJECT
public:
    explicit CustomLoadingWidget(QWidget *parent = nullptr);

private:
    void rescale();
    ui::RingSpinner *m_spinner;
};

} // namespace larkvale
