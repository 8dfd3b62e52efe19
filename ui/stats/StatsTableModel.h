// A statistics table as an item model: texts to show, numbers to sort by, shares for the bar.
#pragma once

#include <QAbstractTableModel>

#include "stats/StatsTable.h"

class StatsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kSortRole = Qt::UserRole;
    static constexpr int kShareRole = Qt::UserRole + 1;  // 0..1 for the bar column, else nothing

    explicit StatsTableModel(QObject* parent = nullptr);

    // Replaces the rows; barColumn (-1: none) is painted as a share bar of its number (per cent).
    void SetTable(StatsTable table, int barColumn = -1);
    const StatsTable& Table() const { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    StatsTable m_table;
    int m_barColumn = -1;
};
