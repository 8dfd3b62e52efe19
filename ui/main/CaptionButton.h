// The button that sends the window to the tray, standing in the menu bar's corner.
#pragma once

#include <QWidget>

#include "ui/main/CaptionButtonGeometry.h"
#include "ui/main/CaptionButtonTracker.h"

class CaptionButton : public QWidget {
    Q_OBJECT
public:
    explicit CaptionButton(int barHeight, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool DrawnPushed() const { return m_pushed; }
    const CaptionButtonTracker& Tracker() const { return m_tracker; }

signals:
    // A press and a release both on the button.
    void clicked();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawAs(CaptionButtonTracker::Draw draw);
    // The button in its own coordinates.
    EdgeRect ButtonRect() const;

    CaptionMetrics m_metrics;
    CaptionButtonTracker m_tracker;
    bool m_pushed = false;
};
