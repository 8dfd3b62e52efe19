// Tests of the capture state behind Start and Stop: menu states, the retry, one capture at a time.
#include <gtest/gtest.h>

#include "ui/main/CaptureCommands.h"
#include "tests/ui/FakeCaptureControl.h"

namespace {

// Drives the Start, Stop, Restart and Exit commands against fake engines and checks the menu
// states, the retry after a failed start and the flags handed to engines. Every engine the factory
// makes writes to the one shared log, so counts carry on across restarts. Tests make starts fail
// through that log and call RetryTick() themselves, so no timer or event loop is needed.
class CaptureCommandsTest : public ::testing::Test {
protected:
    // Must stay above the commands, whose initializer already takes it for the factory.
    std::shared_ptr<FakeCaptureLog> log = std::make_shared<FakeCaptureLog>();
    CaptureCommands commands{FakeCaptureFactory(log)};
};

TEST_F(CaptureCommandsTest, MenuStatesFollowStartAndStop)
{
    commands.CreateEngine();
    // Before the first start both entries are enabled; only Start and Stop make them exclusive.
    EXPECT_TRUE(commands.StartEnabled());
    EXPECT_TRUE(commands.StopEnabled());

    commands.Start();
    EXPECT_FALSE(commands.StartEnabled());
    EXPECT_TRUE(commands.StopEnabled());
    EXPECT_EQ(log->running, 1);

    commands.Stop();
    EXPECT_TRUE(commands.StartEnabled());
    EXPECT_FALSE(commands.StopEnabled());
    EXPECT_EQ(log->running, 0);
}

TEST_F(CaptureCommandsTest, FailedStartRetriesUntilItSucceedsWithMenuUnchanged)
{
    log->failStarts = true;
    commands.Start();
    EXPECT_TRUE(commands.RetryPending());
    // The menu already looks as it does during a capture, so Stop stays available to end the
    // retry.
    EXPECT_FALSE(commands.StartEnabled());
    EXPECT_TRUE(commands.StopEnabled());

    EXPECT_FALSE(commands.RetryTick());
    EXPECT_FALSE(commands.RetryTick());
    EXPECT_TRUE(commands.RetryPending());
    EXPECT_EQ(log->running, 0);

    log->failStarts = false;
    // A tick returns true only when it got the capture started.
    EXPECT_TRUE(commands.RetryTick());
    EXPECT_FALSE(commands.RetryPending());
    EXPECT_EQ(log->running, 1);
    const int starts = log->startCalls;
    EXPECT_FALSE(commands.RetryTick());
    EXPECT_EQ(log->startCalls, starts) << "an ended retry must not start again";
    EXPECT_FALSE(commands.StartEnabled());
    EXPECT_TRUE(commands.StopEnabled());
}

TEST_F(CaptureCommandsTest, StopEndsTheRetrySoNoCaptureStartsAfterIt)
{
    log->failStarts = true;
    commands.Start();
    commands.Stop();
    log->failStarts = false;
    EXPECT_FALSE(commands.RetryPending());
    EXPECT_FALSE(commands.RetryTick());
    EXPECT_EQ(log->running, 0);
}

TEST_F(CaptureCommandsTest, SuccessfulRestartEndsTheRetryAndNeverRunsTwoCaptures)
{
    log->failStarts = true;
    commands.Start();
    // The engine made by the restart has to start with the changed index, not with the one of the
    // failed start.
    commands.Parameters().interfaceIndex = 1;
    log->failStarts = false;
    commands.Restart();
    EXPECT_FALSE(commands.RetryPending());
    EXPECT_EQ(log->lastInterfaceIndex, 1);
    commands.RetryTick();
    commands.Restart();
    commands.Start();
    EXPECT_EQ(log->running, 1);
    // An engine started before the old one was stopped would raise this to 2, even if the count
    // fell back to 1 afterwards.
    EXPECT_EQ(log->maxRunning, 1);
}

TEST_F(CaptureCommandsTest, RestartWithoutCapturingMakesAnIdleEngine)
{
    commands.Restart();
    EXPECT_EQ(log->enginesMade, 1);
    EXPECT_EQ(log->startCalls, 0);
    EXPECT_FALSE(commands.RetryPending());
}

TEST_F(CaptureCommandsTest, ExitStopsTheEngineAndTheRetry)
{
    commands.Start();
    commands.Exit();
    EXPECT_EQ(log->running, 0);
    EXPECT_FALSE(commands.Capturing());
    // The second round leaves through Exit() while a retry is pending instead of a running
    // capture.
    log->failStarts = true;
    commands.Start();
    commands.Exit();
    EXPECT_FALSE(commands.RetryPending());
}

TEST_F(CaptureCommandsTest, FlagsReachEveryNewEngine)
{
    commands.SetFlags(false, true);
    commands.Restart();
    EXPECT_FALSE(log->lastAutoScroll);
    EXPECT_TRUE(log->lastLogging);

    commands.SetFlags(true, false);
    EXPECT_TRUE(log->lastAutoScroll);
    EXPECT_FALSE(log->lastLogging);
    // Spoils the logged value, so the true seen after the restart can only come from the new
    // engine being given the flags.
    log->lastAutoScroll = false;
    commands.Restart();
    EXPECT_TRUE(log->lastAutoScroll) << "a fresh engine follows the window's AutoScroll";
}

}  // namespace
