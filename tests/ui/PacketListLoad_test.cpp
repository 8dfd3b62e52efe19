// The packet list under a flood: few published batches, and work per batch bounded by the visible rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <set>
#include <thread>

#include "ui/main/PacketListModel.h"
#include "ui/main/PacketListView.h"
#include "capture/RowStore.h"

namespace {

constexpr int kFloodRows = 100000;

RowTexts Row(int i)
{
    return RowTexts{"12:00:00/01.01.2024", "UDP/17", "10.0.0." + std::to_string(i % 250), "10.0.1.1",
                    "Src. Port (53)   Dst. Port (" + std::to_string(1024 + i % 60000) + ")"};
}

// Remembers which rows the view asked for, so a test sees whether a batch touched rows it does not show.
class CountingModel : public PacketListModel {
public:
    using PacketListModel::PacketListModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        rowsAsked.insert(index.row());
        return PacketListModel::data(index, role);
    }
    mutable std::set<int> rowsAsked;
};

// The list as the window sets it up: its own view, following the newest row.
class PacketListLoad : public ::testing::Test {
protected:
    PacketListLoad() : model(store)
    {
        view.setModel(&model);
        QObject::connect(&model, &PacketListModel::scrollRequested, &view, &QAbstractItemView::scrollToBottom);
        view.resize(640, 400);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Rows the viewport can show at once, with one partly shown at each edge.
    std::size_t VisibleRows() const
    {
        return static_cast<std::size_t>(view.viewport()->height() / view.verticalHeader()->defaultSectionSize() + 2);
    }

    // Runs the event loop (the model's poll timer, painting) until the model lists rows rows.
    void WaitForRows(int rows)
    {
        QDeadlineTimer deadline(60000);
        while (model.rowCount() < rows && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(model.rowCount(), rows);
        // Let the last batch paint.
        QCoreApplication::processEvents();
    }

    RowStore store;
    CountingModel model;
    PacketListView view;
};

TEST_F(PacketListLoad, FloodFromAThreadIsPublishedInFewContiguousBatches)
{
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The writer appends a chunk at each turn of the event loop, so the flood lasts as many turns as
    // it has chunks: a model that published per turn (or per row) would show hundreds of batches.
    constexpr int kChunks = 1000;
    std::atomic<int> turns{0};
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (int chunk = 0; chunk < kChunks; ++chunk) {
            while (turns.load() < chunk)
                std::this_thread::yield();
            for (int i = chunk * (kFloodRows / kChunks); i < (chunk + 1) * (kFloodRows / kChunks); ++i)
                store.AppendRow(Row(i), true, {});
        }
        written = true;
    });
    while (!written.load()) {
        QCoreApplication::processEvents();
        ++turns;
    }
    writer.join();
    WaitForRows(kFloodRows);

    EXPECT_EQ(resets.count(), 0);
    ASSERT_GE(inserts.count(), 1);
    EXPECT_LT(inserts.count(), 50) << "the model publishes a few times a second, not per row";
    int next = 0;
    for (const QList<QVariant>& insert : inserts) {
        EXPECT_EQ(insert[1].toInt(), next) << "batches follow each other without gaps";
        next = insert[2].toInt() + 1;
    }
    EXPECT_EQ(next, kFloodRows);
    // Each batch scrolled to the newest row and painted one page; no batch asked for every row.
    const std::size_t bound = (static_cast<std::size_t>(inserts.count()) + 1) * VisibleRows();
    EXPECT_LE(model.rowsAsked.size(), bound);
    EXPECT_TRUE(model.rowsAsked.count(kFloodRows - 1)) << "the newest row was shown";
    EXPECT_FALSE(model.rowsAsked.count(kFloodRows / 2)) << "a row scrolled past between batches is never read";
}

TEST_F(PacketListLoad, RowsHaveOneFixedHeightThatIsNeverMeasured)
{
    for (int i = 0; i < kFloodRows; ++i)
        store.AppendRow(Row(i), false, {});
    model.PollNow();
    QCoreApplication::processEvents();
    const QHeaderView* rows = view.verticalHeader();
    const int height = rows->defaultSectionSize();
    for (const int row : {0, 1, kFloodRows / 2, kFloodRows - 1}) {
        EXPECT_EQ(rows->sectionResizeMode(row), QHeaderView::Fixed) << row;
        EXPECT_EQ(view.rowHeight(row), height) << row;
    }
    EXPECT_EQ(rows->length(), height * kFloodRows) << "every row has the same height";
    for (int column = 0; column < PacketListModel::kColumnCount; ++column)
        EXPECT_NE(view.horizontalHeader()->sectionResizeMode(column), QHeaderView::ResizeToContents) << column;
    // Scrolling to the far end reads only the rows it shows.
    model.rowsAsked.clear();
    view.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_LE(model.rowsAsked.size(), VisibleRows());
    EXPECT_FALSE(model.rowsAsked.count(0));
}

TEST_F(PacketListLoad, LateNameForEveryRowRepaintsOnlyTheShownRows)
{
    for (int i = 0; i < kFloodRows; ++i)
        store.AppendRow(Row(i), false, {});
    WaitForRows(kFloodRows);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.rowsAsked.clear();
    store.ReplaceAddress("10.0.1.1", "sink.example");
    QDeadlineTimer deadline(60000);
    while (changes.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(changes.count(), 1) << "one notice for the whole rewrite";
    QCoreApplication::processEvents();
    EXPECT_EQ(model.data(model.index(kFloodRows - 1, 4)).toString(), "sink.example");
    EXPECT_LE(model.rowsAsked.size(), VisibleRows() + 1);
}

}  // namespace
