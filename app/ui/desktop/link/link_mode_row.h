#pragma once
// One card of the connection-mode dialog: icon, name with the check mark when selected, description.

#include "app/api/http/model/acl_config.h"

#include <QWidget>

class QLabel;

namespace larkvale {

namespace ui {
class NetworkImage;
}

class LinkModeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *nameLabelName = "linkModeName";
    static constexpr const char *descLabelName = "linkModeDesc";
    static constexpr const char *checkName = "linkModeCheck";

    LinkModeRow(api::AclConfig config, bool selected, QWidget *parent = nullptr);

    const api::AclConfig &config() const { return m_config; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Names and description in this language ("zh" Chinese, else English).
    void setLanguage(const QString &language);
    void rescale();

signals:
    void chosen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    api::AclConfig m_config;
    bool m_selected;
    ui::NetworkImage *m_icon;
    QLabel *m_name;
    QLabel *m_check;
    QLabel *m_desc;
};

} // namespace larkvale
