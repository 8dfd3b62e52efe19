// Tests of opening a link target: the desktop first, the opener program with one argument as the fallback.
#include "ui/controls/ShellOpen.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/TempDir.h"
#include "tests/ui/UrlRecorder.h"

namespace {

bool WaitForFile(const std::filesystem::path& path)
{
    for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(path);
}

TEST(ShellOpenTest, TheDesktopOpensAUrlItHandlesAndTheOpenerIsNotStarted)
{
    UrlRecorder recorder({QStringLiteral("halvern-test")});
    EXPECT_GT(ShellOpenWithFallback(QStringLiteral("halvern-test://host/page"), QStringLiteral("/nonexistent/opener")),
              kShellOpenFailedMax);
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.front(), QUrl(QStringLiteral("halvern-test://host/page")));
}

TEST(ShellOpenTest, TargetsThatAreNoAbsoluteUrlsAreNotTried)
{
    UrlRecorder recorder({QStringLiteral("https")});
    for (const char* target : {"", "no scheme here", "-option", "relative/path"})
        EXPECT_EQ(ShellOpenWithFallback(QString::fromLatin1(target), QStringLiteral("/nonexistent/opener")),
                  kShellBadTarget)
            << target;
    EXPECT_TRUE(recorder.urls.isEmpty());
}

TEST(ShellOpenTest, TheFallbackGetsTheUrlAsItsOnlyArgumentWithoutAShell)
{
    // The offscreen platform's desktop opens nothing, so the fallback runs: a script that writes its
    // arguments one per line.
    TempDir dir;
    const std::filesystem::path script = dir / "opener.sh";
    const std::filesystem::path out = dir / "args.txt";
    WriteFileBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.string() +
                               ".tmp\"\nmv \"" + out.string() + ".tmp\" \"" + out.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const ScopedWorkingDirectory inDir(dir.Path());
    // Valid in a URL, and a command to any shell that would see it.
    const QString target = QStringLiteral("halvern-unknown://host/a;touch$IFS'x'&b=$(touch$IFS'y')");
    EXPECT_EQ(ShellOpenWithFallback(target, QString::fromStdString(script.string())), kShellOpened);
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(ReadFileBytes(out), QUrl(target).toString(QUrl::FullyEncoded).toStdString() + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "y"));
}

TEST(ShellOpenTest, WithoutAnOpenerTheTargetIsReportedUnopened)
{
    EXPECT_EQ(ShellOpenWithFallback(QStringLiteral("halvern-unknown://host/"), QStringLiteral("/nonexistent/opener")),
              kShellNoOpener);
    EXPECT_EQ(ShellOpenWithFallback(QStringLiteral("halvern-unknown://host/"), QString()), kShellNoOpener);
}

}  // namespace
