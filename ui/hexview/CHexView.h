// The hex view control: paints a HexLayout and forwards keys, mouse and scroll bar to it.
#pragma once

#include "HexLayout.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <QTimer>

class QImage;

class CHexView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CHexView(QWidget* parent = nullptr);

    void SetData(const unsigned char* bytes, int count);
    void SetOptions(bool showOffsets, bool showHex, bool showText, bool wideOffsets);
    void SetBytesPerRow(int count);

    const HexLayout& Layout() const { return layout_; }
    // Draws the whole client area as the view shows it.
    void Render(QImage& image) const;

protected:
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Apply(const HexEffects& effects);
    void Refresh();
    void SyncScrollBar();
    void OnScrollAction(int action);
    void OnAutoScroll();
    void UpdateAutoScroll();

    HexLayout layout_;
    QFont font_;
    int ascent_ = 0;
    QTimer autoScroll_;
    QPoint lastMouse_;
};
