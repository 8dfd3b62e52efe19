// Paints the rate graph with QPainter: a left axis for datagrams/s, a right one for bytes/s, a time axis below.
#include "ui/stats/RateGraph.h"

#include <algorithm>
#include <ctime>

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include "ui/stats/GraphScale.h"

namespace {

// Draws two rates as stepped curves over one time axis, each against its own value axis. SetSeries
// keeps a copy of the data and asks for a repaint; paintEvent works out everything else afresh
// from that copy and the widget's size, font and palette. It first fixes the scales, then the plot
// rectangle that depends on their label widths, then draws axes and labels, and last the curves,
// clipped to the plot.
bool DarkBackground(const QPalette& palette)
{
    return palette.color(QPalette::Base).lightness() < 128;
}

// Serves both as the limit given to RoundScale and as the fixed number of grid intervals.
constexpr int kValueSteps = 5;

}  // namespace

RateGraph::RateGraph(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent has to fill the whole widget before it can
    // return early.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RateGraph::SetSeries(const RateSeries& series)
{
    m_series = series;
    // Only queues the repaint, so several calls in a row can end in a single paint.
    update();
}

QColor RateGraph::DatagramColor() const
{
    return DarkBackground(palette()) ? QColor(0x5d, 0xad, 0xf0) : QColor(0x1f, 0x5f, 0xbf);
}

QColor RateGraph::ByteColor() const
{
    return DarkBackground(palette()) ? QColor(0xf5, 0xa6, 0x3c) : QColor(0xc0, 0x50, 0x10);
}

QSize RateGraph::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Allows for six time labels across and fourteen text lines down, of which paintEvent takes
    // about four and a half for titles and labels.
    return {metrics.horizontalAdvance(QStringLiteral("00:00:00")) * 6, metrics.height() * 14};
}

void RateGraph::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics metrics = fontMetrics();
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    // Taken from the text colour and made faint, so the grid shows on light and dark backgrounds
    // alike.
    grid.setAlpha(40);
    const QColor datagrams = DatagramColor();
    const QColor bytes = ByteColor();

    // Both axes get the same number of round steps, so one set of grid lines serves both.
    ValueScale left = RoundScale(m_series.peakDatagrams, kValueSteps);
    ValueScale right = RoundScale(m_series.peakBytes, kValueSteps);
    // RoundScale may use fewer steps than allowed. A peak of 730 gives a step of 200 and a top of
    // 800, which is stretched to 1000 here so that the axis has five intervals.
    left.top = left.step * kValueSteps;
    right.top = right.step * kValueSteps;
    const auto labelWidth = [&](const ValueScale& scale) {
        int width = 0;
        // The extra half step keeps the top label in the loop when the repeated addition ends
        // slightly above the top.
        for (double value = 0; value <= scale.top + scale.step / 2; value += scale.step)
            width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(ShortNumber(value))));
        return width;
    };
    const int pad = metrics.height() / 2;
    const QString leftTitle = tr("datagrams/s");
    const QString rightTitle = tr("bytes/s");
    // Half the title's width is enough, because the title's rectangle reaches on over the plot.
    const int leftWidth = std::max(labelWidth(left), metrics.horizontalAdvance(leftTitle) / 2) + pad;
    const int rightWidth = std::max(labelWidth(right), metrics.horizontalAdvance(rightTitle) / 2) + pad;
    // Two text lines and the padding stay free above for the titles, and two lines below for the
    // time labels and the caption.
    const QRect plot(leftWidth + pad, pad + metrics.height() * 2, width() - leftWidth - rightWidth - 2 * pad,
                     height() - metrics.height() * 4 - pad);
    // Below this size only the background is painted, and the code after it can count on a plot
    // with a positive width and height.
    if (plot.width() < 20 || plot.height() < 20)
        return;

    // Axis titles above each value axis, in the colour of its series.
    painter.setPen(datagrams);
    painter.drawText(QRect(0, pad, plot.left() + leftWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     leftTitle);
    painter.setPen(bytes);
    painter.drawText(QRect(plot.right() - rightWidth, pad, rightWidth * 2 + pad, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, rightTitle);

    // Grid lines and the value labels on both sides.
    for (int i = 0; i <= kValueSteps; ++i) {
        const double share = static_cast<double>(i) / kValueSteps;
        // Screen y grows downwards, so the share is taken off the bottom. The curves use the same
        // formula and so agree with the grid lines.
        const int y = plot.bottom() - static_cast<int>(share * plot.height());
        painter.setPen(grid);
        painter.drawLine(plot.left(), y, plot.right(), y);
        const QRect leftLabel(0, y - metrics.height() / 2, plot.left() - pad / 2, metrics.height());
        const QRect rightLabel(plot.right() + pad / 2, y - metrics.height() / 2, rightWidth + pad, metrics.height());
        const double leftValue = left.top * share;
        const double rightValue = right.top * share;
        painter.setPen(datagrams);
        painter.drawText(leftLabel, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(ShortNumber(leftValue)));
        painter.setPen(bytes);
        painter.drawText(rightLabel, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(ShortNumber(rightValue)));
    }
    painter.setPen(text);
    // drawRect paints one pixel beyond the given size; the adjustment keeps the border inside the
    // plot.
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    // The time axis spans the covered seconds; the labels fall on round local times.
    const std::int64_t first = m_series.firstSecond;
    // lastSecond is itself covered, so the axis ends one second later: 100 to 159 gives a span of
    // 60.
    const std::int64_t last = m_series.lastSecond + 1;
    const std::int64_t span = std::max<std::int64_t>(1, last - first);
    const auto xOf = [&](double second) {
        return plot.left() + (second - static_cast<double>(first)) / static_cast<double>(span) * plot.width();
    };
    // One text height is added as the gap between neighbouring labels.
    const int labelAdvance = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + metrics.height();
    const int step = TimeStep(span, std::max(1, plot.width() / labelAdvance));
    if (!m_series.points.empty()) {
        // Starts at the first multiple of step not before first: 1007 with a step of 10 gives
        // 1010. Multiples of epoch seconds are round local times too where the zone's offset is a
        // multiple of the step.
        for (std::int64_t tick = (first + step - 1) / step * step; tick <= last; tick += step) {
            const int x = static_cast<int>(xOf(static_cast<double>(tick)));
            painter.setPen(grid);
            painter.drawLine(x, plot.top(), x, plot.bottom());
            painter.setPen(text);
            const QString label = QDateTime::fromSecsSinceEpoch(tick).toString(QStringLiteral("HH:mm:ss"));
            painter.drawText(QRect(x - labelAdvance / 2, plot.bottom() + 2, labelAdvance, metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop, label);
        }
    } else {
        painter.setPen(text);
        painter.drawText(plot, Qt::AlignCenter, tr("No datagrams listed yet"));
    }
    painter.setPen(text);
    painter.drawText(QRect(plot.left(), plot.bottom() + metrics.height() + 2, plot.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, tr("capture time (%1 s buckets)").arg(m_series.bucketSeconds));

    // Each series as steps: a bucket's rate holds over its whole width.
    painter.setClipRect(plot);
    const auto drawSeries = [&](const QColor& colour, double top, auto value) {
        QPainterPath path;
        bool started = false;
        for (const RatePoint& point : m_series.points) {
            // Buckets are cut to the covered seconds: one from 100 to 110 stops at 105 when the
            // axis ends there.
            const double from = std::max<double>(static_cast<double>(point.startSecond), static_cast<double>(first));
            const double to = std::min<double>(static_cast<double>(point.startSecond + m_series.bucketSeconds),
                                               static_cast<double>(last));
            // top cannot be zero, since RoundScale returns a positive step even for a peak of 0.
            const double y = plot.bottom() - value(point) / top * plot.height();
            if (!started) {
                path.moveTo(xOf(from), y);
                started = true;
            } else {
                // Joins the end of the previous bucket to this one. The line is vertical when the
                // buckets touch and slants across a gap when they do not.
                path.lineTo(xOf(from), y);
            }
            path.lineTo(xOf(to), y);
        }
        painter.setPen(QPen(colour, 2));
        painter.drawPath(path);
    };
    // Bytes are drawn first, so the datagram curve lies on top where the two cross.
    drawSeries(bytes, right.top, [](const RatePoint& p) { return p.bytesPerSecond; });
    drawSeries(datagrams, left.top, [](const RatePoint& p) { return p.datagramsPerSecond; });
}
