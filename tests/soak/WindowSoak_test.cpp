// Soak: a replay streams into the main window with the temporary store on while Clear runs every second.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ui/main/CMainDlg.h"
#include "settings/CSettingsStore.h"
#include "protocols/DefaultProtocolStage.h"
#include "ui/main/EngineCaptureControl.h"
#include "ui/main/PacketListModel.h"
#include "tests/support/PcapWriter.h"
#include "tests/support/Datagrams.h"
#include "resources/ResourceIds.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"
#include "capture/PacketStore.h"

namespace {

int WindowSoakSeconds()
{
    const char* text = std::getenv("HALVERN_SOAK_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 10;
    return seconds > 0 ? std::min(seconds, 60) : 10;
}

// The first wrong "Packet Num." among the rows the model shows, or -1 when each is its position + 1.
long FirstWrongNumber(const PacketListModel& model)
{
    const int rows = model.rowCount();
    for (int r = 0; r < rows; ++r)
        if (model.data(model.index(r, 0)).toString() != QString::number(r + 1))
            return r;
    return -1;
}

}  // namespace

TEST(WindowSoak, ReplayStreamsWhileClearRunsEverySecond)
{
    TempDir dir;
    ScopedEnv settingsFile("HALVERN_SETTINGS", (dir / "settings.ini").string());
    ScopedWorkingDirectory workingDirectory(dir.Path());
    WriteAcceptingRuleFiles(dir / "Resource");
    // A small cap: the purge runs again and again while Clear empties the folder underneath it.
    WriteFileBytes(dir / "settings.ini", "[Halvern]\r\nAutoDNSResolve=FALSE\r\nAutoStart=FALSE\r\nTempFile=TRUE\r\n"
                                         "TempFileMaxSZ=1\r\nLogging=FALSE\r\nVersion=" + KernelVersionText() + "\r\n");
    PcapWriter capture(101);  // raw IPv4
    for (std::uint32_t i = 0; i < 50000; ++i)
        capture.Add(MakeIpv4(static_cast<std::uint8_t>(i % 3 == 0 ? 6 : 17), "10.7." + std::to_string(i / 250 % 250) +
                                 "." + std::to_string(i % 250 + 1), "10.6.0.1", 40 + i % 200),
                    1100000000 + i / 1000, i % 1000 * 1000);
    capture.Write(dir / "stream.pcap");

    PacketStore folder(dir.Path().string());
    MainWindowContext context;
    context.packetStore = &folder;
    context.environment.packetStore = &folder;
    context.environment.replayFile = (dir / "stream.pcap").string();
    context.environment.makeStage = [] { return MakeDefaultProtocolStage(); };
    context.makeEngine = EngineCaptureFactory(context.environment);
    context.exitProcess = [](int) {};
    context.openUrl = [](const QUrl&) { return true; };
    CMainDlg window(std::move(context));
    window.show();

    const int seconds = WindowSoakSeconds();
    std::uint64_t listed = 0;  // rows seen before each Clear
    int clears = 0;
    int replays = 1;  // the window starts the replay when it opens
    const auto start = std::chrono::steady_clock::now();
    auto nextClear = start + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < start + std::chrono::seconds(seconds)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window.Refresh();
        if (window.StatusText().startsWith(QStringLiteral("Replay ended"))) {
            // The file is done: replay it again, so rows keep streaming for the whole run.
            window.Command(ResourceId::kStop);
            window.Command(ResourceId::kStart);
            ++replays;
        }
        if (std::chrono::steady_clock::now() >= nextClear) {
            const long wrong = FirstWrongNumber(*window.Model());
            ASSERT_EQ(wrong, -1) << "row " << wrong << " shows "
                                 << window.Model()->data(window.Model()->index(static_cast<int>(wrong), 0))
                                        .toString()
                                        .toStdString();
            listed += static_cast<std::uint64_t>(window.Model()->rowCount());
            window.Command(ResourceId::kClear);
            ++clears;
            nextClear += std::chrono::seconds(1);
            // Rows that arrive after Clear start at 1 again.
            window.Refresh();
            EXPECT_EQ(FirstWrongNumber(*window.Model()), -1);
        }
    }
    window.Command(ResourceId::kStop);
    window.Refresh();
    EXPECT_EQ(FirstWrongNumber(*window.Model()), -1);
    EXPECT_EQ(static_cast<std::size_t>(window.Model()->rowCount()), window.Rows().Size())
        << "after Stop the model shows every stored row";
    for (std::size_t r = 0; r < window.Rows().Size(); ++r)
        ASSERT_EQ(window.Rows().Text(r, 0), std::to_string(r + 1)) << "stored row " << r;
    std::printf("window soak %d s: %d replays, %d clears, %llu rows listed before the clears, %d rows at the end\n",
                seconds, replays, clears, static_cast<unsigned long long>(listed), window.Model()->rowCount());
    EXPECT_GE(clears, seconds - 1);
    EXPECT_GT(listed, 0u) << "no rows reached the window";
}
