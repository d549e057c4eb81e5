#pragma once
// The first page: the connect button, today's free time, the node and the mode, the traffic panel while the
// tunnel is up, and the node list over it all when opened. It keeps no state: it follows the two controllers.

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace larkvale {

class LinkButton;
class LinkCtrl;
class NavigationButton;
class NodeListCtrl;
class StatusStack;
class TrafficStatChart;

class LinkPage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        LinkCtrl *linkCtrl = nullptr;
        NodeListCtrl *nodeListCtrl = nullptr;
        // The node list shown over the page while it is open; made anew each time it opens.
        std::function<QWidget *(QWidget *parent)> makeNodeList;
        // Opens the connection-mode dialog.
        std::function<void()> openModeDialog;
        // Milliseconds since the Unix epoch; empty: the clock.
        std::function<qint64()> now;
    };

    static constexpr int fadeInMs = 500;

    explicit LinkPage(Options options, QWidget *parent = nullptr);

    // Starts decoding the page's map ahead of the page, off the UI thread.
    static void preloadMap();

    // The connect button's action.
    void onLinkClick();
    // Whether that action would ask for a node first (none chosen, nothing open) and open the node list.
    bool needsNodeChoice() const;

    // Parts, for views and tests.
    LinkButton *linkButton() const { return m_button; }
    QString tipsText() const;
    NavigationButton *nodeButton() const { return m_nodeButton; }
    NavigationButton *modeButton() const { return m_modeButton; }
    QString modeDescription() const;
    // Null unless the traffic panel is showing.
    TrafficStatChart *trafficPanel() const;
    // Empty unless the tunnel is up and protects only programs that use its SOCKS port.
    QString scopeNote() const;
    // What is known beyond the status ("Checking the connection…", "Reconnecting (attempt 2)…"); empty when the
    // status says it all.
    QString healthText() const;
    // Null while the node list is closed.
    QWidget *nodeListOverlay() const { return m_nodeList; }
    // The widget the info area shows now (settings, panel, or a status view).
    QWidget *infoArea() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildTopTips();
    void buildLinkArea();
    void _buildInfoArea();
    void buildLinkSetting();
    void buildLinkInfo();
    void updateScopeNote();
    void setCovered(bool covered);
    void updateStatus();
    bool panelShown() const;
    void buildNoteList();
    void relayout();
    void restyle();
    qint64 now() const;

    Options m_options;
    LinkCtrl *m_link;
    NodeListCtrl *m_nodes;
    // A palette picture of a handful of colours: kept as its indices, a quarter of the memory of 32-bit pixels;
    // the painter reads them directly.
    QImage m_map;
    QLabel *m_tips;
    QWidget *m_area;
    LinkButton *m_button;
    StatusStack *m_info;
    QWidget *m_settings;
    NavigationButton *m_nodeButton;
    NavigationButton *m_modeButton;
    QLabel *m_modeDesc;
    TrafficStatChart *m_panel;
    QLabel *m_scopeNote; // below the traffic panel, outside its fixed height
    QWidget *m_nodeList = nullptr;
    QVariantAnimation *m_fade = nullptr;
    bool m_covered = false;
};

} // namespace larkvale
