// The packet list's table model over the row store, publishing new rows in batches.
#pragma once

#include <cstdint>
#include <functional>

#include <QAbstractTableModel>
#include <QTimer>

class RowStore;

class PacketListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 6;
    static constexpr int kPollMilliseconds = 150;

    explicit PacketListModel(RowStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Empties the store (whileLocked runs while no row can be appended) and resets the model.
    void Clear(const std::function<void()>& whileLocked = {});
    // Publishes what the store holds now; the timer calls it every kPollMilliseconds.
    void PollNow();
    // Rewrites column 3 or 4 of a row and tells the view.
    void SetAddressText(int row, int column, const std::string& text);

    RowStore& Store() const { return m_store; }

signals:
    // A published batch holds a row that asked the list to follow.
    void scrollRequested();
    // The receive thread ended on its own; failed with a reason, or the replay reached its end.
    void captureEnded(bool failed, const QString& message);

private:
    RowStore& m_store;
    QTimer m_timer;
    int m_rows = 0;
    std::uint64_t m_clears = 0;
};
