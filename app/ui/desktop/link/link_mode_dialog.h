#pragma once
// The connection-mode dialog: one card per mode of the current node's routing-rule group; a tap chooses it.

#include "app/api/http/model/acl_config.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace larkvale {

class AppService;
class LinkCtrl;
class LinkModeRow;

class LinkModeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *dialogName = "linkModeDialog";
    static constexpr const char *titleName = "linkModeTitle";
    // Each card is named this plus its index in the group.
    static constexpr const char *rowNamePrefix = "linkModeRow";

    // Shows the dialog over the window and completes when it is closed. Null app: the registered one.
    static QCoro::Task<void> show(LinkCtrl *ctrl, AppService *app);

    // Null app: the one in the service registry (English names without one).
    LinkModeDialog(LinkCtrl *ctrl, AppService *app, QWidget *parent = nullptr);

    QList<LinkModeRow *> rows() const { return m_rows; }

private:
    void _buildAclGroup();
    LinkModeRow *_buildRow(const api::AclConfig &config, bool selected, int index);
    void markSelected();
    void retranslate();
    void rescale();
    void choose(const api::AclConfig &config);

    LinkCtrl *m_ctrl;
    AppService *m_app;
    QLabel *m_title;
    QVBoxLayout *m_list;
    QList<LinkModeRow *> m_rows;
    QList<api::AclConfig> m_configs;
};

} // namespace larkvale
