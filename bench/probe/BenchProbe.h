// Measures the window under a replay (event-loop lateness, rows per second, memory) and writes the report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "bench/probe/BenchReport.h"
#include "bench/probe/LatencySamples.h"
#include "app/WindowWatch.h"

class CMainDlg;

// Attached to the window run by the benchmark build of the program (halvern-bench) only.
class BenchProbe : public QObject, public WindowWatch {
    Q_OBJECT
public:
    static constexpr int kTickMilliseconds = 10;

    // Starts the clock that the report's seconds count from. With liveSeconds > 0 (a live capture,
    // which never ends on its own) the report is written that many seconds after the event loop
    // starts, with the status bar's dropped count.
    explicit BenchProbe(std::string reportPath, int liveSeconds = 0, QObject* parent = nullptr);

    // Follows the window's list: once the replay's end is published, writes the report and closes the window.
    void Watch(CMainDlg& window) override;
    // 0, or 1 when the replay failed or the report could not be written.
    int ExitStatus() const override { return m_status; }
    bool Finished() const { return m_finished; }

private:
    void Begin();
    void Tick();
    void Finish(bool failed, const QString& message);

    std::string m_reportPath;
    int m_liveSeconds = 0;
    CMainDlg* m_window = nullptr;
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_lastTickNs = 0;
    LatencySamples m_latency;
    std::optional<double> m_firstRowSeconds;
    std::optional<std::uint64_t> m_residentBefore;
    bool m_finished = false;
    int m_status = 0;
};
