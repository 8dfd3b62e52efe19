// Find in a list of millions of rows: how long a count and a whole-list search take, and the event loop's lateness meanwhile.
//
// find_rows ROWS.tsv [TOTAL]
//   ROWS.tsv: rows as `halvern --headless` prints them. They are appended in order, again and
//   again, until TOTAL rows (default 1,000,000) are in the store; then a shown list (offscreen) with
//   its find bar counts and searches a few texts while a 10 ms timer measures the event loop's
//   lateness. Prints "key: value" lines.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/probe/LatencySamples.h"
#include "capture/RowStore.h"
#include "ui/main/FindBar.h"
#include "ui/main/PacketListModel.h"
#include "ui/main/PacketListView.h"

namespace {

std::vector<RowTexts> ReadRows(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string bytes = text.str();
    std::vector<RowTexts> rows;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::count(line.begin(), line.end(), '\t') != 5)
            continue;
        std::string_view rest = line;
        std::string fields[6];
        for (int i = 0; i < 5; ++i) {
            const std::size_t tab = rest.find('\t');
            fields[i] = std::string(rest.substr(0, tab));
            rest.remove_prefix(tab + 1);
        }
        fields[5] = std::string(rest);
        rows.push_back(RowTexts{fields[1], fields[2], fields[3], fields[4], fields[5]});
    }
    return rows;
}

double Ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

// Runs the event loop until done() holds, with a 10 ms probe; prints the time and the lateness.
void Measure(const char* name, const std::function<void()>& start, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    LatencySamples latency;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    qint64 lastTick = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        latency.Add(Ms(now - lastTick) - 10.0);
        lastTick = now;
    });
    clock.start();
    probe.start();
    start();
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    std::printf("%s seconds: %.2f\n", name, seconds);
    std::printf("%s latency p50 ms: %.1f\n", name, latency.Percentile(50));
    std::printf("%s latency p99 ms: %.1f\n", name, latency.Percentile(99));
    std::printf("%s latency max ms: %.1f\n", name, latency.Max());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: find_rows ROWS.tsv [TOTAL]\n");
        return 2;
    }
    const std::size_t total = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1'000'000;
    const std::vector<RowTexts> rows = ReadRows(argv[1]);
    if (rows.empty() || total == 0) {
        std::fprintf(stderr, "find_rows: no rows of six TAB-separated columns in %s\n", argv[1]);
        return 2;
    }

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    RowStore store;
    for (std::size_t i = 0; i < total; ++i)
        store.AppendRow(rows[i % rows.size()], false, {});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new PacketListView(&window);
    PacketListModel model(store);
    view->setModel(&model);
    layout->addWidget(view);
    auto* bar = new FindBar(window, *view, model);
    layout->addWidget(bar);
    window.resize(1000, 700);
    window.show();
    model.PollNow();
    QApplication::processEvents();
    std::printf("rows: %d\n", model.rowCount());

    bar->Open();
    const auto counted = [&] { return !bar->CountText().startsWith(QStringLiteral("Counting")) && !bar->Busy(); };
    // A text in one column of many rows; one in no row, read in every column; the same for a
    // text with a non-ASCII letter, which is compared with Unicode case folding.
    const struct {
        const char* name;
        const char* text;
        int column;  // index in the column box: 0 all columns, 6 "Other"
    } cases[] = {
        {"count other", "port (123)", 6},
        {"count absent all", "no such text", 0},
        {"count absent all unicode", "\xc3\x9c" "ber", 0},
    };
    for (const auto& c : cases) {
        Measure(c.name, [&] {
            bar->ColumnBox()->setCurrentIndex(c.column);
            bar->TextEdit()->setText(QString::fromUtf8(c.text));
        }, counted);
        std::printf("%s result: %s\n", c.name, qPrintable(bar->CountText()));
    }
    // A search that finds nothing examines every row once.
    bar->ColumnBox()->setCurrentIndex(0);
    bar->TextEdit()->setText(QStringLiteral("no such text"));
    while (!counted())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    Measure("search absent all", [&] { bar->FindNext(); }, [&] { return !bar->Busy(); });
    std::printf("search absent all result: %s\n", qPrintable(bar->NoteText()));
    return 0;
}
