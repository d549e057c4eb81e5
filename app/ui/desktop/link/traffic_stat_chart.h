#pragma once
// The traffic panel shown while the tunnel is up: addresses, mode, connection time and four byte counts.

#include "app/api/http/model/acl_config.h"
#include "app/api/http/model/node_link.h"
#include "app/api/vpn/network_adapter.h"
#include "app/api/vpn/statdata.h"
#include "app/utils/convert_utils.h"

#include <QColor>
#include <QWidget>

#include <array>

class QLabel;

namespace larkvale {

class TrafficStatChart : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb rxColor = 0xFF03A9F4;
    static constexpr QRgb txColor = 0xFFEF5350;

    explicit TrafficStatChart(QWidget *parent = nullptr);

    // Redraws from one snapshot; `nowMs` is the current time in milliseconds since the Unix epoch.
    void show(const api::AclConfig &mode, const NetworkAdapter &adapter, const api::NodeLink &node,
              const Statdata &stats, qint64 nowMs);

    // A line shown instead of the connection time while the tunnel is not proven (empty: the time).
    void setNote(const QString &text, QColor color);

    // Whole hours, minutes and seconds since `beginMs`, each with at least two digits. Before the first report
    // (begin time 0) and for a begin in the future: "00:00:00".
    static QString connectionTime(qint64 nowMs, qint64 beginMs);

    // What the panel shows, for views and tests.
    QString addressText() const { return m_address; }
    QString timeText() const;
    // Received total, sent total, rx, tx.
    std::array<QString, 4> figureTexts() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildNetInfo2(const NetworkAdapter &adapter, const api::NodeLink &node, const QString &language);
    void buildDescription2(const Statdata &stats);
    void restyle();
    void placeAddress();

    ConvertUtils m_convert;
    QString m_address;
    QLabel *m_addressLine;
    QLabel *m_modeName;
    QLabel *m_modeDesc;
    QLabel *m_time;
    std::array<QLabel *, 4> m_figureIcons{};
    std::array<QLabel *, 4> m_figures{};
    QString m_note;
    QColor m_noteColor;
};

} // namespace larkvale
