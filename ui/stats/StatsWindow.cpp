// The statistics window's layout, its once-a-second refresh, and pausing the counting while hidden.
#include "ui/stats/StatsWindow.h"

#include <chrono>
#include <thread>

#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "capture/RowStore.h"
#include "stats/StatsCollector.h"
#include "stats/StatsTables.h"
#include "ui/stats/GraphScale.h"
#include "ui/stats/RateGraph.h"
#include "ui/stats/StatsTablePane.h"

namespace {

// Counted from 0, so the third column. It has to match the column order of ProtocolsTable and
// point at a percentage, as the model divides the number by 100.
constexpr int kProtocolBarColumn = 2;  // "Datagrams %"

QString Rate(double value)
{
    return QString::fromStdString(ShortNumber(value));
}

}  // namespace

// The row store is held by reference and must outlive the window. m_shown starts as an empty
// snapshot, so it is never null.
StatsWindow::StatsWindow(const RowStore& rows, std::function<bool()> liveClock, QWidget* parent)
    : QDialog(parent),
      m_rows(rows),
      m_liveClock(std::move(liveClock)),
      m_collector(std::make_unique<StatsCollector>(rows)),
      m_shown(std::make_shared<StatsSnapshot>())
{
    setWindowTitle(tr("Halvern - Statistics"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    setSizeGripEnabled(true);

    auto* note = new QLabel(tr("Counts every listed row since the last Clear. Datagrams the filter rejected "
                               "are not listed, so they are not counted."),
                            this);
    note->setWordWrap(true);
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);

    m_graph = new RateGraph(this);
    m_buckets = new QComboBox(this);
    m_buckets->addItem(tr("1 s buckets"), 1);
    m_buckets->addItem(tr("10 s buckets"), 10);
    // Connected only after the items are added: the first addItem changes the current index from
    // -1 to 0, and Refresh would then run before the labels and tables it fills exist.
    connect(m_buckets, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    m_peak = new QLabel(this);
    m_peak->setTextFormat(Qt::PlainText);
    m_peak->setWordWrap(true);

    auto* graphPane = new QWidget(this);
    auto* graphLayout = new QVBoxLayout(graphPane);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    auto* graphBar = new QHBoxLayout;
    graphBar->addWidget(new QLabel(tr("Last 5 minutes of capture time:"), graphPane));
    graphBar->addWidget(m_buckets);
    graphBar->addStretch(1);
    graphLayout->addLayout(graphBar);
    graphLayout->addWidget(m_peak);
    graphLayout->addWidget(m_graph, 1);

    m_tabs = new QTabWidget(this);
    m_protocols = new StatsTablePane(kProtocolBarColumn, m_tabs);
    m_hosts = new StatsTablePane(-1, m_tabs);
    m_conversations = new StatsTablePane(-1, m_tabs);
    m_rates = new StatsTablePane(-1, m_tabs);
    m_tabs->addTab(m_protocols, tr("&Protocols"));
    m_tabs->addTab(m_hosts, tr("&Hosts (top 100)"));
    m_tabs->addTab(m_conversations, tr("C&onversations (top 100)"));
    m_tabs->addTab(m_rates, tr("&Rates"));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(graphPane);
    splitter->addWidget(m_tabs);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_summary);
    layout->addWidget(splitter, 1);

    const QFontMetrics metrics = fontMetrics();
    resize(metrics.averageCharWidth() * 130, metrics.height() * 48);

    m_timer.setInterval(kRefreshMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &StatsWindow::Refresh);
    // Fills the labels and tables once before the window is first shown; the timer starts only in
    // showEvent.
    Refresh();
}

// Defined here, where StatsCollector is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
StatsWindow::~StatsWindow() = default;

int StatsWindow::BucketSeconds() const
{
    // With no current entry the data converts to 0, and the bucket falls back to one second.
    return m_buckets->currentData().toInt() > 0 ? m_buckets->currentData().toInt() : 1;
}

void StatsWindow::showEvent(QShowEvent* event)
{
    m_collector->Resume();
    m_timer.start();
    // Draws at once instead of leaving old figures up until the first tick a second later.
    Refresh();
    QDialog::showEvent(event);
}

void StatsWindow::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    m_collector->Pause();
    QDialog::hideEvent(event);
}

// Blocks the calling thread, polling every 10 ms. The condition is tested before the clock, so
// even a timeout of 0 gets one try. On a timeout nothing is redrawn.
bool StatsWindow::WaitCounted(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // While the collector is paused, as in a hidden window, no counting goes on in the
        // background, so the rows are counted here.
        if (!m_collector->Running())
            m_collector->CatchUp();
        const std::uint64_t clears = m_rows.ReadRows(0, 0, {});
        // The number of rows alone is not enough. After a Clear, 500 rows counted earlier would
        // pass for the 20 now stored, so the counts must also belong to the same clear.
        if (m_collector->CountedAfterClears() == clears && m_collector->Counted() >= m_rows.Size())
            break;
        if (clock.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Refresh();
    return true;
}

QString StatsWindow::SummaryText() const
{
    return m_summary->text();
}

void StatsWindow::Refresh()
{
    std::shared_ptr<const StatsSnapshot> snapshot = m_collector->Latest();
    // Comparing pointers is enough to spot a new snapshot: m_shown keeps the old one alive, so a
    // new one can't get its address.
    const bool fresh = snapshot != m_shown;
    m_shown = snapshot;

    const int bucket = BucketSeconds();
    // Without any counted second the end is 0, and the live clock is not used either.
    std::int64_t end = snapshot->rates.LatestSecond().value_or(0);
    // Live, the axis ends at the last whole second of the clock: quiet seconds show as zero, and
    // the second still running is not drawn as a drop.
    if (m_liveClock && m_liveClock() && snapshot->rates.LatestSecond())
        end = QDateTime::currentSecsSinceEpoch() - 1;
    const RateSeries series = snapshot->rates.Series(bucket, end);
    m_graph->SetSeries(series);
    m_peak->setText(tr("peak %1 datagrams/s, %2 bytes/s; mean %3 datagrams/s, %4 bytes/s")
                        .arg(Rate(series.peakDatagrams), Rate(series.peakBytes), Rate(series.meanDatagrams),
                             Rate(series.meanBytes)));
    m_summary->setText(tr("%1 datagrams, %2 bytes; %3 protocols, %4 hosts, %5 conversations")
                           .arg(snapshot->total.datagrams)
                           .arg(snapshot->total.bytes)
                           .arg(snapshot->protocols.size())
                           .arg(snapshot->hostCount)
                           .arg(snapshot->conversationCount));
    // Rebuilt on every call, even from an unchanged snapshot, since the bucket size or the live
    // clock can change the series. Graph and table get the same series and so agree.
    m_rates->SetTable(RatesTable(series));
    // The other three tables depend on the snapshot alone, so with the same one they are left as
    // they are, which spares resetting their models each second.
    if (!fresh)
        return;
    m_protocols->SetTable(ProtocolsTable(*snapshot));
    m_hosts->SetTable(HostsTable(*snapshot));
    m_conversations->SetTable(ConversationsTable(*snapshot));
}
