// The packet list's view: a grid of rows in arrival order that forwards clicks and keys to the window.
#pragma once

#include <QTableView>

class PacketListView : public QTableView {
    Q_OBJECT
public:
    explicit PacketListView(QWidget* parent = nullptr);

    // The selected row, or -1 when none is selected.
    int SelectedRow() const;
    // The selected row's rectangle in screen coordinates, across the whole view; empty when none.
    QRect SelectedRowOnScreen() const;

signals:
    // A single left click in the list, on a row or not (the second click of a double click excluded).
    void rowClicked();
    void rowDoubleClicked();
    // A right click in the list, with the pointer's screen position.
    void rowRightClicked(const QPoint& globalPos);
    void acceptRequested();
    void rejectRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_inDoubleClick = false;
};
