// The rate graph: datagrams/s and bytes/s over capture time, each series on its own axis.
#pragma once

#include <QWidget>

#include "stats/StatsTypes.h"

class RateGraph : public QWidget {
    Q_OBJECT
public:
    explicit RateGraph(QWidget* parent = nullptr);

    void SetSeries(const RateSeries& series);
    const RateSeries& Series() const { return m_series; }
    // The two series' colours, chosen for the palette's background (light or dark).
    QColor DatagramColor() const;
    QColor ByteColor() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RateSeries m_series;
};
