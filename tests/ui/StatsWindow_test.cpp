// The statistics window, offscreen: opened from the menu, it counts the listed rows, sorts, copies, saves and clears.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QMenuBar>
#include <QTableView>

#include "resources/ResourceBuilder.h"
#include "resources/ResourceIds.h"
#include "settings/CSettingsStore.h"
#include "tests/support/TempDir.h"
#include "tests/ui/FakeCaptureControl.h"
#include "ui/main/CMainDlg.h"
#include "ui/stats/RateGraph.h"
#include "ui/stats/StatsTablePane.h"
#include "ui/stats/StatsWindow.h"

namespace {

// Nanoseconds in a second: Add takes whole seconds, the rows carry nanoseconds.
constexpr std::int64_t kNs = 1'000'000'000;

// Builds main windows around a fake capture engine and an exit callback that does nothing, so the
// tests put rows in through Add and read the panes back through Column. The engine factory
// captures the fixture, so a window must be gone before the fixture is.
class StatsWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<CMainDlg> MakeWindow()
    {
        MainWindowContext context;
        context.makeEngine = [this](RowSink&) { return std::make_unique<FakeCaptureControl>(log); };
        context.exitProcess = [](int) {};
        return std::make_unique<CMainDlg>(std::move(context));
    }

    static void Add(CMainDlg& window, const char* protocol, const char* source, const char* destination,
                    std::uint32_t bytes, std::int64_t second)
    {
        window.Rows().AppendRow(RowTexts{"t", protocol, source, destination, "", bytes, second * kNs}, false, {});
    }

    // The texts of one column of a pane, in the order shown.
    static std::vector<std::string> Column(const StatsTablePane& pane, int column)
    {
        // Read through the view's own model, so the texts come in the sorted order the user sees
        // and not in the order the rows were counted.
        std::vector<std::string> texts;
        const QAbstractItemModel* model = pane.View()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.push_back(model->index(row, column).data().toString().toStdString());
        return texts;
    }

    // The order matters: settingsFile builds its path from dir, and members are destroyed in
    // reverse, so the directory goes after the variable that names a file in it.
    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    std::shared_ptr<FakeCaptureLog> log = std::make_shared<FakeCaptureLog>();
};

using Strings = std::vector<std::string>;

TEST_F(StatsWindowTest, CountsListedRowsSortsCopiesSavesAndClears)
{
    auto window = MakeWindow();
    QAction* open = ResourceBuilder::FindCommand(window->MenuBar(), ResourceId::kStatistics);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(window->Statistics(), nullptr);

    Add(*window, "TCP/6", "10.0.0.1", "10.0.0.2", 100, 1000);
    Add(*window, "TCP/6", "10.0.0.2", "10.0.0.1", 1500, 1001);
    Add(*window, "UDP/17", "10.0.0.3", "10.0.0.1", 50, 1003);
    open->trigger();
    StatsWindow* stats = window->Statistics();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->isVisible());
    EXPECT_FALSE(stats->isModal());
    // The tables are read only after WaitCounted has returned true; each later change to the rows
    // needs the same wait before its counts are checked.
    ASSERT_TRUE(stats->WaitCounted(20000));

    EXPECT_EQ(Column(*stats->Protocols(), 0), (Strings{"TCP/6", "UDP/17"}));
    EXPECT_EQ(Column(*stats->Protocols(), 3), (Strings{"1600", "50"}));
    EXPECT_EQ(Column(*stats->Hosts(), 0), (Strings{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    // A to B and B to A are one conversation.
    EXPECT_EQ(Column(*stats->Conversations(), 0), (Strings{"10.0.0.1", "10.0.0.1"}));
    EXPECT_EQ(Column(*stats->Conversations(), 1), (Strings{"10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(Column(*stats->Conversations(), 7), (Strings{"1600", "50"}));
    // One point a second from 1000 to 1003: second 1002 has no row but still gets its point. The
    // peak is the 1500 bytes of second 1001.
    EXPECT_EQ(stats->Graph()->Series().points.size(), 4u);
    EXPECT_DOUBLE_EQ(stats->Graph()->Series().peakBytes, 1500);

    // Opening again raises the same window; more rows are counted at the next refresh.
    Add(*window, "ICMP/1", "10.0.0.9", "10.0.0.2", 5000, 1004);
    window->Command(ResourceId::kStatistics);
    EXPECT_EQ(window->Statistics(), stats);
    ASSERT_TRUE(stats->WaitCounted(20000));
    EXPECT_EQ(Column(*stats->Hosts(), 0), (Strings{"10.0.0.2", "10.0.0.9", "10.0.0.1", "10.0.0.3"}));

    // Sorted by the sent bytes, smallest first, by a click on the heading; the order survives a refresh.
    StatsTablePane& hosts = *stats->Hosts();
    hosts.View()->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(Column(hosts, 0), (Strings{"10.0.0.3", "10.0.0.1", "10.0.0.2", "10.0.0.9"}));
    EXPECT_EQ(Column(hosts, 2), (Strings{"50", "100", "1500", "5000"}));

    // The selection and the order outlive an update; Ctrl+C copies the selected rows TAB-separated.
    hosts.View()->selectRow(1);
    // Select without Clear adds row 3 to the selected row 1, so the copy has to skip the row
    // between them.
    hosts.View()->selectionModel()->select(hosts.View()->model()->index(3, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Add(*window, "UDP/17", "10.0.0.3", "10.0.0.1", 10, 1004);
    ASSERT_TRUE(stats->WaitCounted(20000));
    EXPECT_EQ(Column(hosts, 2), (Strings{"60", "100", "1500", "5000"}));
    hosts.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "10.0.0.1\t1\t100\t3\t1560\n10.0.0.9\t1\t5000\t0\t0\n");

    const QString path = QString::fromStdString((dir / "hosts.csv").string());
    ASSERT_TRUE(hosts.SaveCsv(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("Host,Sent datagrams,Sent bytes,Received datagrams,Received bytes\r\n"));

    stats->BucketChoice()->setCurrentIndex(1);
    // The second choice is a bucket of 10 seconds, so the rows of seconds 1000 to 1004 fall
    // together into one point.
    EXPECT_EQ(stats->Graph()->Series().bucketSeconds, 10);
    EXPECT_EQ(stats->Graph()->Series().points.size(), 1u);

    // List > Clear empties the counts too.
    window->Command(ResourceId::kClear);
    ASSERT_TRUE(stats->WaitCounted(20000));
    EXPECT_TRUE(Column(*stats->Protocols(), 0).empty());
    EXPECT_TRUE(stats->Graph()->Series().points.empty());
    EXPECT_NE(stats->SummaryText().indexOf(QStringLiteral("0 datagrams")), -1);
    stats->close();
    EXPECT_FALSE(stats->isVisible());
}

}  // namespace
