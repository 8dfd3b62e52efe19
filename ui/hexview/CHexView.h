// The hex view control: paints a HexLayout and forwards keys, mouse and scroll bar to it.
#pragma once

#include "ui/hexview/HexEditor.h"
#include "ui/hexview/HexLayout.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <QTimer>

class QImage;
class QMenu;

class CHexView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CHexView(QWidget* parent = nullptr);

    void SetData(const unsigned char* bytes, int count);
    void SetOptions(bool showOffsets, bool showHex, bool showText, bool wideOffsets);
    void SetBytesPerRow(int count);

    const HexLayout& Layout() const { return layout_; }
    // Runs a command of the context menu (menu 10); unknown ids do nothing.
    void Command(int commandId);
    // The context menu as it would open now; the caller shows and deletes it.
    QMenu* CreateContextMenu();

    // The clipboard's private format for the raw bytes.
    static QString BinaryDataMimeType();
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
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Apply(const HexEffects& effects);
    void Refresh();
    void SyncScrollBar();
    void OnScrollAction(int action);
    void OnAutoScroll();
    void UpdateAutoScroll();
    bool EditingKey(QKeyEvent* event);
    void OnCopy();
    void OnCut();
    void OnPaste();

    HexLayout layout_;
    HexEditor editor_{layout_};
    QFont font_;
    int ascent_ = 0;
    QTimer autoScroll_;
    QPoint lastMouse_;
};
