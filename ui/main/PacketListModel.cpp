// Batch publication of the row store's rows and their texts for the view.
#include "ui/main/PacketListModel.h"

#include <array>
#include <climits>

#include "capture/RowStore.h"

namespace {

// Presents a RowStore to Qt views as a table that grows in batches. The model reports m_rows, the
// count last published, so a view is not asked to show rows it has not been told about. PollNow
// compares the store's size and clear count with m_rows and m_clears, and turns the difference
// into a reset or an insertion before the address, scroll and end signals go out. Clear polls
// inside its own reset, so the next timer poll does not take that clear for a new one.
const std::array<const char*, PacketListModel::kColumnCount> kHeadings = {
    "Packet Num.", "Time/Date", "Prt./Num.", "Src. IP", "Dst. IP", "Other"};

// Qt counts rows in int, so a larger store is shown up to its first INT_MAX rows.
int ClampRows(std::size_t size)
{
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

}  // namespace

PacketListModel::PacketListModel(RowStore& store, QObject* parent) : QAbstractTableModel(parent), m_store(store)
{
    // Rows already in the store belong to the model from the start.
    const RowStore::Changes changes = m_store.Poll();
    m_clears = changes.clears;
    m_rows = ClampRows(changes.size);
    m_timer.setInterval(kPollMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &PacketListModel::PollNow);
    m_timer.start();
}

int PacketListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and a table's cells have no children.
    return parent.isValid() ? 0 : m_rows;
}

int PacketListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant PacketListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(m_store.Text(static_cast<std::size_t>(index.row()), index.column()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(index.column() == 0 ? Qt::AlignRight | Qt::AlignVCenter
                                                                     : Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QVariant PacketListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kHeadings[static_cast<std::size_t>(section)]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(section == 0 ? Qt::AlignRight | Qt::AlignVCenter
                                                              : Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

void PacketListModel::Clear(const std::function<void()>& whileLocked)
{
    beginResetModel();
    m_store.Clear(whileLocked);
    const RowStore::Changes changes = m_store.Poll();
    m_clears = changes.clears;
    m_rows = ClampRows(changes.size);
    endResetModel();
    // Emitted after the reset is complete, so slots find the model consistent.
    if (changes.ended)
        emit captureEnded(changes.end.failed, QString::fromStdString(changes.end.message));
}

void PacketListModel::PollNow()
{
    const RowStore::Changes changes = m_store.Poll();
    const int size = ClampRows(changes.size);
    // The clear count catches a store that was emptied and refilled between polls: with 500 rows
    // shown and 800 now held, the size alone would look like 300 new rows.
    if (changes.clears != m_clears || size < m_rows) {
        // Cleared by someone else since the last poll: the rows shown are gone.
        beginResetModel();
        m_clears = changes.clears;
        m_rows = size;
        endResetModel();
    } else if (size > m_rows) {
        // The range is inclusive: 100 rows shown and 130 held announce rows 100 to 129.
        beginInsertRows(QModelIndex(), m_rows, size - 1);
        m_rows = size;
        endInsertRows();
    }
    // The change report does not say which rows got new addresses, so both address columns are
    // announced for all of them.
    if (changes.addressesChanged && m_rows > 0)
        emit dataChanged(index(0, 3), index(m_rows - 1, 4), {Qt::DisplayRole});
    if (changes.scrollRequested && m_rows > 0)
        emit scrollRequested();
    if (changes.ended)
        emit captureEnded(changes.end.failed, QString::fromStdString(changes.end.message));
}

void PacketListModel::SetAddressText(int row, int column, const std::string& text)
{
    if (row < 0 || row >= m_rows || (column != 3 && column != 4))
        return;
    m_store.SetAddressText(static_cast<std::size_t>(row), column, text);
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}
