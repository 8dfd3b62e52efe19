// One statistics table in the window: a sortable view, Ctrl+C copies the selected rows, a Save as CSV button.
#pragma once

#include <QWidget>

#include "stats/StatsTable.h"

class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class StatsTableModel;

class StatsTablePane : public QWidget {
    Q_OBJECT
public:
    // barColumn: the column painted as a share bar, or -1.
    explicit StatsTablePane(int barColumn, QWidget* parent = nullptr);

    // Shows new rows, keeping the sort order, the selected rows (by their key) and the scroll position.
    void SetTable(const StatsTable& table);
    const StatsTable& Table() const;
    // The selected rows as TAB-separated lines, in the order shown.
    QString SelectedText() const;
    void CopySelection() const;
    // Writes the whole table as CSV to path; false (and the reason in error) when it failed.
    bool SaveCsv(const QString& path, QString* error = nullptr) const;

    QTableView* View() const { return m_view; }
    QPushButton* SaveButton() const { return m_save; }

private:
    void OnSave();

    int m_barColumn;
    StatsTableModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    QTableView* m_view = nullptr;
    QPushButton* m_save = nullptr;
    bool m_columnsSized = false;
};
