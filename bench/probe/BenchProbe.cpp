// A 10 ms timer whose lateness is recorded while the window lists a replay; the report is written at its end.
#include "bench/probe/BenchProbe.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include <QLabel>
#include <QRegularExpression>

#include "ui/main/CMainDlg.h"
#include "ui/main/PacketListModel.h"
#include "bench/probe/ResidentMemory.h"
#include "resources/ResourceIds.h"

namespace {

// The "N dropped" of the window's status bar, when it shows one.
std::optional<std::uint64_t> DroppedShown(const QWidget& window)
{
    static const QRegularExpression kDropped(QStringLiteral("^(\\d+) dropped$"));
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        const QRegularExpressionMatch match = kDropped.match(label->text());
        if (match.hasMatch())
            return match.captured(1).toULongLong();
    }
    return std::nullopt;
}

}  // namespace

BenchProbe::BenchProbe(std::string reportPath, int liveSeconds, QObject* parent)
    : QObject(parent), m_reportPath(std::move(reportPath)), m_liveSeconds(liveSeconds)
{
    m_clock.start();
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kTickMilliseconds);
    connect(&m_tick, &QTimer::timeout, this, &BenchProbe::Tick);
}

void BenchProbe::Watch(CMainDlg& window)
{
    m_window = &window;
    // HALVERN_BENCH_STATS=1: the statistics window is open for the whole replay, counting as it goes.
    if (const char* stats = std::getenv("HALVERN_BENCH_STATS"); stats != nullptr && std::strcmp(stats, "1") == 0)
        window.Command(ResourceId::kStatistics);
    PacketListModel* model = window.Model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_firstRowSeconds)
            m_firstRowSeconds = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
    });
    connect(model, &PacketListModel::captureEnded, this, &BenchProbe::Finish);
    // The probe starts once the event loop runs; the window's construction is not event-loop latency.
    QTimer::singleShot(0, this, &BenchProbe::Begin);
    // A short replay may already have ended and been published while the window was being built.
    if (window.CaptureEndSeen()) {
        const bool failed = window.CaptureEndFailed();
        const QString message = QString::fromStdString(window.CaptureEndMessage());
        QTimer::singleShot(0, this, [this, failed, message] { Finish(failed, message); });
    }
}

void BenchProbe::Begin()
{
    if (m_finished)
        return;
    m_residentBefore = ResidentBytes();
    m_lastTickNs = m_clock.nsecsElapsed();
    m_tick.start();
    if (m_liveSeconds > 0)
        QTimer::singleShot(m_liveSeconds * 1000, this, [this] { Finish(false, {}); });
}

void BenchProbe::Tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_latency.Add(static_cast<double>(now - m_lastTickNs) / 1e6 - kTickMilliseconds);
    m_lastTickNs = now;
}

void BenchProbe::Finish(bool failed, const QString& message)
{
    if (m_finished || m_window == nullptr)
        return;
    m_finished = true;
    m_tick.stop();
    BenchReport report;
    report.rows = static_cast<std::uint64_t>(m_window->Model()->rowCount());
    report.seconds = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
    report.firstRowSeconds = m_firstRowSeconds.value_or(report.seconds);
    report.latencySamples = m_latency.Count();
    report.latencyP50 = m_latency.Percentile(50);
    report.latencyP99 = m_latency.Percentile(99);
    report.latencyMax = m_latency.Max();
    report.storeBytes = m_window->Rows().MemoryBytes();
    report.residentBefore = m_residentBefore;
    report.residentAfter = ResidentBytes();
    if (m_liveSeconds > 0)
        report.dropped = DroppedShown(*m_window);
    report.failed = failed;
    report.message = message.toStdString();

    std::ofstream file(m_reportPath, std::ios::binary | std::ios::trunc);
    file << BenchReportText(report);
    file.close();
    m_status = (failed || !file) ? 1 : 0;
    m_window->done(QDialog::Accepted);
}
