/*
 * Shows a centred column of labels above a row of four icon-and-figure boxes, filled from one
 * snapshot for each call of show(). Text and look are kept apart: show() writes the texts, while
 * restyle() sets fonts, colours and icons at construction, on a scale change and when the note
 * changes. The note touches both sides, so setNote() changes weight and colour at once and its
 * text reaches the label with the next show(). The four figures share one index order across
 * icons, values, spoken names and colours.
 */
#include "app/ui/desktop/link/traffic_stat_chart.h"

#include "app/ui/format/locale_string.h"
#include "app/ui/themes/app_icons.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/translator.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace larkvale {

namespace {

// Pads to two digits but cuts nothing: 5 gives "05", 123 stays "123".
QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// Plain text keeps markup characters in a node name or note literal instead of letting the label
// guess rich text.
QLabel *centred(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Indexed like the values in buildDescription2(): received, sent, download speed, upload speed.
constexpr std::array<AppIcons::Glyph, 4> kFigureGlyphs{AppIcons::CloudDownload, AppIcons::CloudUpload,
                                                       AppIcons::ArrowDownward, AppIcons::ArrowUpward};

} // namespace

TrafficStatChart::TrafficStatChart(QWidget *parent)
    : QWidget(parent), m_addressLine(centred(this, "trafficAddress")), m_modeName(centred(this, "trafficMode")),
      m_modeDesc(centred(this, "trafficModeDesc")), m_time(centred(this, "trafficTime"))
{
    setObjectName(QStringLiteral("trafficStatChart"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_addressLine);
    column->addWidget(m_modeName);
    column->addWidget(m_modeDesc);
    column->addWidget(m_time);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch();
    for (std::size_t i = 0; i < m_figures.size(); ++i) {
        m_figureIcons[i] = new QLabel(this);
        m_figures[i] = centred(this, "trafficFigure");
        m_figures[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *figure = new QHBoxLayout;
        figure->setSpacing(2);
        figure->addWidget(m_figureIcons[i]);
        figure->addWidget(m_figures[i], 1);
        // setLayout() moves the icon and the figure under this box. restyle() relies on that: it
        // fixes the width of the figure's parent, which would otherwise be the whole panel.
        auto *box = new QWidget(this);
        box->setLayout(figure);
        figure->setContentsMargins(0, 0, 0, 0);
        box->setObjectName(QStringLiteral("trafficFigureBox"));
        row->addWidget(box);
    }
    row->addStretch();
    column->addLayout(row);
    restyle();
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { restyle(); });
}

// Hours do not wrap into days. Example: 3,725,900 ms elapsed is 3725 s, so 1 hour, 62 % 60 = 2
// minutes and 5 seconds give "01:02:05".
QString TrafficStatChart::connectionTime(qint64 nowMs, qint64 beginMs)
{
    const qint64 seconds = beginMs <= 0 || nowMs < beginMs ? 0 : (nowMs - beginMs) / 1000;
    return twoDigits(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
}

// Its name hides QWidget::show(), so code holding this type makes the panel visible with
// setVisible(true). A mode without a name or description leaves its label empty.
void TrafficStatChart::show(const api::AclConfig &mode, const NetworkAdapter &adapter, const api::NodeLink &node,
                            const Statdata &stats, qint64 nowMs)
{
    const QString language = LocaleString::currentLanguage();
    buildNetInfo2(adapter, node, language);
    const api::LinkMode linkMode = mode.mode.value_or(api::LinkMode());
    m_modeName->setText(linkMode.name(language).value_or(QString()));
    m_modeDesc->setText(linkMode.desc(language).value_or(QString()));
    m_time->setText(m_note.isEmpty() ? connectionTime(nowMs, stats.beginTime) : m_note);
    buildDescription2(stats);
}

void TrafficStatChart::setNote(const QString &text, QColor color)
{
    // A repeated call with the same note returns before the icons are drawn again.
    if (text == m_note && color == m_noteColor)
        return;
    m_note = text;
    m_noteColor = color;
    restyle();
}

// m_address keeps the full line, because the label may hold a shortened one.
void TrafficStatChart::buildNetInfo2(const NetworkAdapter &adapter, const api::NodeLink &node, const QString &language)
{
    m_address = ui::tr(QStringLiteral("Local Network")) + QStringLiteral(":") + adapter.ipAddress +
                QStringLiteral("  ") + ui::tr(QStringLiteral("Remote Server")) + QStringLiteral(":") +
                node.nodeName(language).value_or(QString());
    placeAddress();
}

void TrafficStatChart::buildDescription2(const Statdata &stats)
{
    const std::array<qint64, 4> values{stats.tRecvData, stats.tSentData, stats.rx, stats.tx};
    // The icons say which figure is which; a screen reader says it in words.
    static constexpr std::array<const char *, 4> kSpoken{"Received", "Sent", "Download speed", "Upload speed"};
    for (std::size_t i = 0; i < values.size(); ++i) {
        m_figures[i]->setText(m_convert.formatBytes(values[i]));
        // Reads the label back, so it must follow setText().
        m_figures[i]->setAccessibleName(ui::tr(QString::fromLatin1(kSpoken[i])) + QStringLiteral(": ") +
                                        m_figures[i]->text());
    }
}

QString TrafficStatChart::timeText() const
{
    return m_time->text();
}

std::array<QString, 4> TrafficStatChart::figureTexts() const
{
    return {m_figures[0]->text(), m_figures[1]->text(), m_figures[2]->text(), m_figures[3]->text()};
}

void TrafficStatChart::resizeEvent(QResizeEvent *)
{
    placeAddress();
}

// Cuts from m_address rather than from the label's text, so a wider panel regains what a narrower
// one lost. The result depends on font and width, hence the calls from resizeEvent() and at the
// end of restyle().
void TrafficStatChart::placeAddress()
{
    // One line: a node name too long for the panel ends in an ellipsis instead of wrapping.
    m_addressLine->setText(QFontMetrics(m_addressLine->font()).elidedText(m_address, Qt::ElideRight, width()));
}

void TrafficStatChart::restyle()
{
    const auto &units = ui::DesignUnits::instance();
    const QString grey = QStringLiteral("#4A4F5C");
    auto font = [this](double sp, bool bold = false) {
        QFont f = this->font();
        f.setPixelSize(qRound(ui::usp(sp)));
        f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
        return f;
    };
    m_addressLine->setFont(font(13));
    m_addressLine->setStyleSheet(QStringLiteral("color: %1;").arg(grey));
    m_modeName->setFont(font(15, true));
    m_modeName->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::primary().name()));
    m_modeDesc->setFont(font(12));
    m_modeDesc->setStyleSheet(QStringLiteral("color: %1;").arg(grey));
    m_time->setFont(font(13, !m_note.isEmpty()));
    m_time->setStyleSheet(QStringLiteral("color: %1;").arg(m_note.isEmpty() ? grey : m_noteColor.name()));
    for (std::size_t i = 0; i < m_figures.size(); ++i) {
        // Entries 2 and 3 are the speeds and take their own colours; the totals stay grey.
        const QColor colour = i == 2 ? QColor::fromRgba(rxColor) : i == 3 ? QColor::fromRgba(txColor) : QColor(grey);
        const int iconSize = qRound(ui::usp(15));
        m_figureIcons[i]->setPixmap(AppIcons::pixmap(kFigureGlyphs[i], colour, iconSize, devicePixelRatioF()));
        m_figures[i]->setFont(font(12));
        m_figures[i]->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        // A fixed box width keeps the row still as the figures grow and shrink.
        m_figures[i]->parentWidget()->setFixedWidth(units.wi(70));
    }
    placeAddress();
}

} // namespace larkvale
