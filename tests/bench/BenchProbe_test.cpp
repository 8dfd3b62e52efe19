// The load probe inside a real window: a replay that ends while the window is still being built is reported.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <map>
#include <sstream>

#include "bench/probe/BenchProbe.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/CaptureControl.h"
#include "capture/RowSink.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"

namespace {

// An engine whose whole replay (rows and end) happens inside Start, before the window's event loop runs.
class InstantReplay : public CaptureControl {
public:
    explicit InstantReplay(RowSink& rows) : m_rows(rows) {}
    int Start(int, std::uint32_t, int) override
    {
        for (int i = 0; i < 3; ++i)
            m_rows.AppendRow(RowTexts{"00:00:01/01.01.2024", "UDP/17", "10.0.0.1", "10.0.0.2", "x"}, true, {});
        m_rows.CaptureEnded(CaptureEnd{true, "cut short"});
        m_running = true;
        return 1;
    }
    void Stop() override { m_running = false; }
    void SetFlags(bool, bool) override {}
    bool IsRunning() const override { return m_running; }
    std::string LastError() const override { return {}; }
    std::uint64_t Dropped() const override { return 0; }

private:
    RowSink& m_rows;
    bool m_running = false;
};

TEST(BenchProbe, ReplayEndedBeforeTheEventLoopStillWritesTheReportAndClosesTheWindow)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TempDir dir;
    WriteFileBytes(dir / "settings.ini", "[Halvern]\r\nAutoDNSResolve=FALSE\r\nAutoStart=FALSE\r\nVersion=" +
                                             KernelVersionText() + "\r\n");
    ScopedEnv settings("HALVERN_SETTINGS", (dir / "settings.ini").string());
    ScopedWorkingDirectory inDir(dir.Path());
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    BenchProbe probe((dir / "report.txt").string());
    MainWindowContext context;
    context.environment.replayFile = "replay.pcap";  // makes the window start at once
    context.makeEngine = [](RowSink& rows) { return std::make_unique<InstantReplay>(rows); };
    CMainDlg window(context);
    ASSERT_TRUE(window.CaptureEndSeen()) << "the end was published during construction";
    probe.Watch(window);
    // Only a safety net: without the report the window would stay open.
    QTimer::singleShot(30000, &window, &QDialog::reject);
    window.exec();

    EXPECT_TRUE(probe.Finished());
    EXPECT_EQ(probe.ExitStatus(), 1) << "the replay failed";
    const std::string report = ReadFileBytes(dir / "report.txt");
    EXPECT_EQ(report.rfind("rows: 3\n", 0), 0u) << report;
    EXPECT_NE(report.find("failed: cut short\n"), std::string::npos) << report;
}

}  // namespace
