// Fills the window's row store, model and view with millions of rows: memory per row, event-loop latency, scrolling.
//
// window_rows ROWS.tsv [TOTAL [RATE [EVERY]]]
//   ROWS.tsv: rows as `halvern --headless` prints them (six TAB-separated columns; the number is
//   dropped, the store numbers rows itself). They are appended in order, again and again, until
//   TOTAL rows (default 10,000,000) are in the store, by a thread (at most RATE rows a second when
//   RATE is given and not 0), while the event loop publishes them to a shown list (offscreen) that
//   follows the newest row. Prints "key: value" lines. With EVERY (the soak), the resident memory
//   every EVERY rows, and at the end the time of a find (every row's texts read until one matches)
//   and of a copy of the selected row as the window's Copy builds it.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/probe/LatencySamples.h"
#include "ui/main/PacketListModel.h"
#include "ui/main/PacketListView.h"
#include "bench/probe/ResidentMemory.h"
#include "capture/RowStore.h"
#include "ui/main/PacketRowText.h"

namespace {

struct Lines {
    std::string bytes;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset, length of each usable line
};

Lines ReadRows(const char* path)
{
    Lines lines;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    lines.bytes = text.str();
    std::size_t at = 0;
    while (at < lines.bytes.size()) {
        std::size_t end = lines.bytes.find('\n', at);
        if (end == std::string::npos)
            end = lines.bytes.size();
        if (std::count(lines.bytes.begin() + static_cast<long>(at), lines.bytes.begin() + static_cast<long>(end), '\t') == 5)
            lines.spans.emplace_back(at, end - at);
        at = end + 1;
    }
    return lines;
}

RowTexts RowOf(std::string_view line)
{
    std::string_view fields[6];
    for (int i = 0; i < 5; ++i) {
        const std::size_t tab = line.find('\t');
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[5] = line;
    return RowTexts{std::string(fields[1]), std::string(fields[2]), std::string(fields[3]), std::string(fields[4]),
                    std::string(fields[5])};
}

double Ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

void Print(const char* key, double value, const char* format = "%.1f")
{
    std::printf("%s: ", key);
    std::printf(format, value);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: window_rows ROWS.tsv [TOTAL [RATE [EVERY]]]\n");
        return 2;
    }
    const std::size_t total = argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 10'000'000;
    const double rate = argc >= 4 ? std::strtod(argv[3], nullptr) : 0.0;
    const std::size_t every = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 0;
    const Lines lines = ReadRows(argv[1]);
    if (lines.spans.empty() || total == 0) {
        std::fprintf(stderr, "window_rows: no rows of six TAB-separated columns in %s\n", argv[1]);
        return 2;
    }

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    RowStore store;
    PacketListModel model(store);
    PacketListView view;
    view.setModel(&model);
    QObject::connect(&model, &PacketListModel::scrollRequested, &view, &QAbstractItemView::scrollToBottom);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    ::malloc_trim(0);
    const auto residentBefore = ResidentBytes();

    // The fill: a thread appends while the event loop polls, paints and ticks a 10 ms probe.
    QElapsedTimer clock;
    clock.start();
    LatencySamples latency;
    qint64 lastTick = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        latency.Add(Ms(now - lastTick) - 10.0);
        lastTick = now;
    });
    probe.start();
    std::atomic<bool> written{false};
    struct Milestone {
        std::size_t rows;
        double seconds;
        std::uint64_t resident;
    };
    std::vector<Milestone> milestones;  // the writer's, read after it is joined
    std::thread writer([&] {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < total; ++i) {
            if (rate > 0 && i % 1000 == 0)
                std::this_thread::sleep_until(start + std::chrono::duration<double>(static_cast<double>(i) / rate));
            const auto [offset, length] = lines.spans[i % lines.spans.size()];
            store.AppendRow(RowOf(std::string_view(lines.bytes).substr(offset, length)), true, {});
            if (every > 0 && (i + 1) % every == 0)
                milestones.push_back({i + 1, static_cast<double>(clock.nsecsElapsed()) / 1e9, ResidentBytes().value_or(0)});
        }
        written = true;
    });
    while (!written.load() || static_cast<std::size_t>(model.rowCount()) < total)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    writer.join();
    const double fillSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    QApplication::processEvents();
    // The last full blocks are packed a moment after their rows arrive; measure the settled store.
    store.WaitUntilPacked();
    ::malloc_trim(0);
    const auto residentAfter = ResidentBytes();

    // Scrolling at the full count: jumps to random rows, page keys and both ends, each painted at once.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyRow(0, model.rowCount() - 1);
    LatencySamples jumps;
    LatencySamples pages;
    view.setFocus();
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer one;
        one.start();
        if (i % 3 == 0) {
            view.verticalScrollBar()->setValue(anyRow(random));
        } else {
            QKeyEvent key(QEvent::KeyPress, i % 3 == 1 ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier);
            QApplication::sendEvent(&view, &key);
        }
        view.viewport()->repaint();
        (i % 3 == 0 ? jumps : pages).Add(Ms(one.nsecsElapsed()));
    }
    QElapsedTimer ends;
    ends.start();
    view.scrollToTop();
    view.viewport()->repaint();
    view.scrollToBottom();
    view.viewport()->repaint();
    const double endsMs = Ms(ends.nsecsElapsed());

    // The soak's end: a find that reads every row's texts from the first on until the one that
    // the last row alone holds (its number), and a copy of the selected row as the window's Copy.
    double findMs = 0;
    double copyMs = 0;
    std::size_t found = 0;
    std::size_t copied = 0;
    if (every > 0) {
        const std::string wanted = store.Text(static_cast<std::size_t>(model.rowCount() - 1), 0);
        QElapsedTimer find;
        find.start();
        for (std::size_t row = 0; row < store.Size(); ++row) {
            bool match = store.Text(row, 0) == wanted;
            for (int column = 1; column < 6 && !match; ++column)
                match = store.Text(row, column) == wanted;
            if (match) {
                found = row + 1;
                break;
            }
        }
        findMs = Ms(find.nsecsElapsed());
        view.selectRow(anyRow(random));
        QElapsedTimer copy;
        copy.start();
        const int selected = view.selectionModel()->selectedRows().first().row();
        RowColumns columns;
        for (int column = 0; column < 6; ++column)
            columns[static_cast<std::size_t>(column)] = model.data(model.index(selected, column)).toString().toStdString();
        copied = CopyLine(columns).size();
        copyMs = Ms(copy.nsecsElapsed());
    }

    const double rows = static_cast<double>(model.rowCount());
    std::printf("rows: %d\n", model.rowCount());
    Print("fill seconds", fillSeconds, "%.2f");
    Print("rows per second", rows / fillSeconds, "%.0f");
    std::printf("latency samples: %zu\n", latency.Count());
    Print("latency p50 ms", latency.Percentile(50));
    Print("latency p99 ms", latency.Percentile(99));
    Print("latency max ms", latency.Max());
    Print("store bytes per row", static_cast<double>(store.MemoryBytes()) / rows);
    if (residentBefore && residentAfter)
        Print("resident growth per row",
              (static_cast<double>(*residentAfter) - static_cast<double>(*residentBefore)) / rows);
    Print("scroll jump p50 ms", jumps.Percentile(50), "%.2f");
    Print("scroll jump max ms", jumps.Max(), "%.2f");
    Print("scroll page p50 ms", pages.Percentile(50), "%.2f");
    Print("scroll page max ms", pages.Max(), "%.2f");
    Print("scroll top and bottom ms", endsMs, "%.2f");
    if (every > 0) {
        for (const Milestone& m : milestones)
            std::printf("resident at %zu rows: %.1f MB (%.1f B/row) at %.2f s\n", m.rows, static_cast<double>(m.resident) / 1e6,
                        residentBefore ? (static_cast<double>(m.resident) - static_cast<double>(*residentBefore)) /
                                             static_cast<double>(m.rows)
                                       : 0.0,
                        m.seconds);
        std::printf("find row: %zu\n", found);
        Print("find ms", findMs, "%.1f");
        std::printf("copy bytes: %zu\n", copied);
        Print("copy ms", copyMs, "%.3f");
    }
    return 0;
}
