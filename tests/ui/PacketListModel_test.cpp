// Tests of the packet list model: batch publication, clears and numbering under a streaming writer.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <atomic>
#include <thread>

#include "ui/main/PacketListModel.h"
#include "ui/main/PacketListView.h"
#include "capture/RowStore.h"

namespace {

// Puts rows into a RowStore and watches how PacketListModel publishes them. Rows stored before the
// model is built are listed at once; later ones appear when PollNow is called, since these tests
// do not run the event loop themselves. Signal spies count the inserts, resets, data changes and
// scroll requests that result. Several tests also attach Qt's model tester in Fatal mode, which
// aborts on the first inconsistent signal or index. Row gives each row a distinct last text, while
// its source addresses repeat after 250.
RowTexts Row(int i)
{
    return RowTexts{"12:00:00/01.01.2024", "TCP/6", "10.0.0." + std::to_string(i % 250), "10.0.1.1",
                    "other " + std::to_string(i)};
}

TEST(PacketListModelTest, HeadingsAlignmentAndTexts)
{
    RowStore store;
    store.AppendRow(Row(1), false, {});
    PacketListModel model(store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const char* headings[] = {"Packet Num.", "Time/Date", "Prt./Num.", "Src. IP", "Dst. IP", "Other"};
    ASSERT_EQ(model.columnCount(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString().toStdString(), headings[c]);
    ASSERT_EQ(model.rowCount(), 1);
    // RowTexts holds five texts for six columns; the first column is the row's number, counted
    // from 1.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "1");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "TCP/6");
    EXPECT_EQ(model.data(model.index(0, 5)).toString(), "other 1");
    const auto alignment = [&](int column) {
        // The mask drops the vertical bits, so only the horizontal alignment is compared.
        return model.data(model.index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignRight);
    EXPECT_EQ(alignment(1), Qt::AlignLeft);
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
}

TEST(PacketListModelTest, TheViewShowsControlBytesAndMarkupAsTextWithoutActingOnThem)
{
    // A plug-in's summary with a terminal sequence, C1 CSI, markup and a link.
    const std::string other = "\x1b[31mred\x1b[0m \xc2\x9b" "2J <b>bold</b> <a href=\"http://x\">link</a> &amp;";
    RowStore store;
    // The address literal is split because a hex escape takes in every hex digit that follows, and
    // the c of cher is one.
    store.AppendRow(RowTexts{"12:00:00/01.01.2024", "X<i>/99", "b\xc3\xbc" "cher.example", "10.0.0.2", other}, false, {});
    PacketListModel model(store);
    const QString shown = QString::fromUtf8(other.data(), static_cast<qsizetype>(other.size()));
    ASSERT_TRUE(Qt::mightBeRichText(shown)) << "a rich-text widget would act on this text";
    EXPECT_EQ(model.data(model.index(0, 5)).toString(), shown) << "the model hands the text over unchanged";
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QString::fromUtf8("b\xc3\xbc" "cher.example"));

    PacketListView view;
    view.setModel(&model);
    view.resize(900, 200);
    // The list paints through the styled delegate, which lays text out as plain text: markup and
    // control characters are shown, never interpreted; no cell holds a widget of its own.
    const auto* delegate = qobject_cast<QStyledItemDelegate*>(view.itemDelegateForIndex(model.index(0, 5)));
    // The delegate is used on the next line, so a null result has to end the test here.
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(model.data(model.index(0, 5)), QLocale()), shown);
    for (int column = 0; column < model.columnCount(); ++column)
        EXPECT_EQ(view.indexWidget(model.index(0, column)), nullptr);
    // Grabbing the view makes it paint the cells, so the control characters also pass through the
    // real drawing code.
    EXPECT_FALSE(view.grab().isNull());
}

TEST(PacketListModelTest, PublishesEachPollAsOneInsertAndAsksToScrollOnlyWhenRowsDid)
{
    RowStore store;
    PacketListModel model(store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy scrolls(&model, &PacketListModel::scrollRequested);

    for (int i = 0; i < 50; ++i)
        store.AppendRow(Row(i), false, {});
    EXPECT_EQ(model.rowCount(), 0) << "rows appear only when polled";
    model.PollNow();
    ASSERT_EQ(inserts.count(), 1);
    // The arguments of rowsInserted are the parent, the first row and the last row. The last is
    // inclusive, so 0 to 49 are the 50 rows.
    EXPECT_EQ(inserts[0][1].toInt(), 0);
    EXPECT_EQ(inserts[0][2].toInt(), 49);
    EXPECT_EQ(scrolls.count(), 0);

    // The second argument asks for scrolling. The 50 rows before passed false, so their batch sent
    // no scroll request.
    store.AppendRow(Row(50), true, {});
    model.PollNow();
    // The second poll finds nothing new and must send neither an empty insert nor another scroll
    // request.
    model.PollNow();
    EXPECT_EQ(inserts.count(), 2);
    EXPECT_EQ(scrolls.count(), 1);
    EXPECT_EQ(model.rowCount(), 51);
}

TEST(PacketListModelTest, ClearResetsRunsTheLockedStepAndNumbersRestartAtOne)
{
    RowStore store;
    PacketListModel model(store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (int i = 0; i < 5; ++i)
        store.AppendRow(Row(i), false, {});
    model.PollNow();
    bool ranLocked = false;
    model.Clear([&] { ranLocked = true; });
    // The flag is read straight after the call, so the step has to run before Clear returns.
    EXPECT_TRUE(ranLocked);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    store.AppendRow(Row(9), false, {});
    model.PollNow();
    ASSERT_EQ(model.rowCount(), 1);
    // The five rows before the clear do not count: the new row is number 1, not 6.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "1");
}

TEST(PacketListModelTest, ClearBySomeoneElseIsSeenAsAReset)
{
    RowStore store;
    PacketListModel model(store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < 5; ++i)
        store.AppendRow(Row(i), false, {});
    model.PollNow();
    // The store is emptied without the model's knowledge, while the model still lists five rows.
    // The next poll finds two different rows and has to report one reset, as an insert would keep
    // stale rows in the view.
    store.Clear();
    store.AppendRow(Row(1), false, {});
    store.AppendRow(Row(2), false, {});
    // Created only now, the spy counts just the signals of the poll that follows.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.PollNow();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "2");
}

TEST(PacketListModelTest, StaysConsistentWhileAThreadStreamsRowsAndClearsRun)
{
    RowStore store;
    PacketListModel model(store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The writer appends up to a budget the test raises each round, so rows keep arriving while the
    // model polls and clears, yet their number stays small enough for the tester's full checks.
    std::atomic<bool> stop{false};
    std::atomic<int> budget{0};
    std::thread writer([&] {
        // This counts the rows written over the whole run and is not set back by a clear, just as
        // the budget only grows. The run therefore writes at most 100 * 200 = 20000 rows.
        int written = 0;
        while (!stop.load()) {
            if (written < budget.load()) {
                store.AppendRow(Row(written), (written % 7) == 0, {});
                ++written;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int clears = 0;
    for (int round = 0; round < 100; ++round) {
        // Raising the budget before the wait is what lets the wait end: the writer may now add at
        // least 200 rows, and the loop below needs only 10 more than the model lists.
        budget += 200;
        // Let the writer get ahead, so every poll has new rows to publish.
        while (store.Size() < static_cast<std::size_t>(model.rowCount()) + 10)
            std::this_thread::yield();
        model.PollNow();
        const int rows = model.rowCount();
        for (const int r : {0, rows / 2, rows - 1}) {
            // With no rows the last index would be -1, and the other two would not exist either.
            if (r < 0 || r >= rows)
                continue;
            ASSERT_EQ(model.data(model.index(r, 0)).toString().toInt(), r + 1) << "round " << round;
            ASSERT_FALSE(model.data(model.index(r, 1)).toString().isEmpty());
        }
        // This holds in rounds 19, 39, 59, 79 and 99, which gives the five clears checked at the
        // end.
        if (round % 20 == 19) {
            model.Clear();
            ++clears;
            ASSERT_EQ(model.rowCount(), 0);
        }
    }
    // The writer loops until it sees the flag, so join would wait forever without it. Polling
    // after the join picks up the last rows, and only then can both sizes be compared exactly.
    stop = true;
    writer.join();
    model.PollNow();
    const int rows = model.rowCount();
    EXPECT_EQ(static_cast<std::size_t>(rows), store.Size());
    EXPECT_EQ(clears, 5);
    // About 50 rows are sampled. With fewer than 50 rows the division gives 0, and std::max keeps
    // the step at 1 so that the loop ends.
    for (int r = 0; r < rows; r += std::max(1, rows / 50))
        ASSERT_EQ(model.data(model.index(r, 0)).toString().toInt(), r + 1);
}

TEST(PacketListModelTest, AddressRewriteNotifiesTheView)
{
    RowStore store;
    store.AppendRow(Row(1), false, {});
    PacketListModel model(store);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SetAddressText(0, 3, "host.example");
    // Only columns 3 and 4 hold addresses. A call with another column or a row that does not exist
    // changes nothing and sends no signal, which leaves one change in all.
    model.SetAddressText(0, 2, "not an address column");
    model.SetAddressText(5, 3, "no such row");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "host.example");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "TCP/6");
}

}  // namespace
