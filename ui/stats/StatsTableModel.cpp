// The item model of one statistics table.
#include "ui/stats/StatsTableModel.h"

StatsTableModel::StatsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The bar column changes inside the reset too, so a view never pairs new rows with the old bar
// column. The reset makes attached views drop their selection and current row, which
// StatsTablePane::SetTable therefore saves first.
void StatsTableModel::SetTable(StatsTable table, int barColumn)
{
    beginResetModel();
    m_table = std::move(table);
    m_barColumn = barColumn;
    endResetModel();
}

int StatsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table.rows.size());
}

int StatsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table.headers.size());
}

QVariant StatsTableModel::data(const QModelIndex& index, int role) const
{
    // Sizes are checked on the row as well as the table: columnCount comes from the headers, so a
    // row with fewer cells shows blanks at its end.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_table.rows.size())
        return {};
    const auto& row = m_table.rows[static_cast<std::size_t>(index.row())];
    if (static_cast<std::size_t>(index.column()) >= row.size())
        return {};
    const StatsCell& cell = row[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(cell.text);
    case kSortRole:
        // Numbers sort by value, so 9 comes before 10; as text, "10" would come before "9".
        return cell.numeric ? QVariant(cell.number) : QVariant(QString::fromStdString(cell.text));
    case kShareRole:
        // A cell number of 37.5 gives the share 0.375. With m_barColumn at -1 no column matches,
        // so no share is handed out.
        return index.column() == m_barColumn ? QVariant(cell.number / 100.0) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (cell.numeric ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant StatsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        static_cast<std::size_t>(section) >= m_table.headers.size())
        return {};
    return QString::fromStdString(m_table.headers[static_cast<std::size_t>(section)]);
}
