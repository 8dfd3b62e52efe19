// The packet list's view: a grid of rows in arrival order that forwards clicks and keys to the window.
#pragma once

#include <QTableView>

class PacketListView : public QTableView {
    Q_OBJECT
public:
    explicit PacketListView(QWidget* parent = nullptr);

    // The selected row, or -1 when none is selected.
    int SelectedRow() const;
    // The whole text of the cell at pos (viewport coordinates) when its column cuts it; else empty.
    QString CutTextAt(const QPoint& pos) const;

signals:
    // A single left click in the list, on a row or not (the second click of a double click excluded).
    void rowClicked();
    void rowDoubleClicked();
    // A right click in the list, with the pointer's screen position.
    void rowRightClicked(const QPoint& globalPos);
    void acceptRequested();
    void rejectRequested();
    // The user moved the vertical scroll bar (bar, wheel, drag); atBottom when the last row is in view.
    void userScrolled(bool atBottom);
    // The user selected a row (click or keys); a selection emptied by a clear does not count.
    void rowSelected();
    // End was pressed: the list has scrolled to its last row.
    void endPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // The cells as the table view paints them, then the grid.
    void paintEvent(QPaintEvent* event) override;
    // A tooltip over a cell whose text the column cuts shows the whole text.
    bool viewportEvent(QEvent* event) override;

private:
    // The grid lines where the table view puts them (the list has no spans), each filled as one
    // rectangle: the table view's own lines go through the line stroker a pixel at a time, a
    // tenth of a page's paint.
    void PaintGrid(const QRegion& region);

    bool m_inDoubleClick = false;
};
