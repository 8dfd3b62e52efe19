// The capture helper: opens the socket in the caller's network namespace and hands it over, or says why not.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/CaptureHelperClient.h"
#include "platform/CaptureSocket.h"
#include "tests/support/Netns.h"

namespace {

const std::string kHelper = std::string(HALVERN_BIN_DIR) + "/halvern-capture-helper";

}  // namespace

TEST(CaptureHelper, HandsOverAWorkingPacketSocket)
{
    if (auto reason = Netns::SkipReason())
        GTEST_SKIP() << *reason;
    Netns net;
    net.Run(Netns::Side::A, [&] {
        CaptureOpenResult opened = OpenCaptureSocketViaHelper(kHelper, 0, kReceiveAll, 0);
        ASSERT_GE(opened.fd, 0) << opened.error;
        int type = 0;
        socklen_t size = sizeof type;
        ASSERT_EQ(::getsockopt(opened.fd, SOL_SOCKET, SO_TYPE, &type, &size), 0);
        EXPECT_EQ(type, SOCK_DGRAM);
        int domain = 0;
        size = sizeof domain;
        ASSERT_EQ(::getsockopt(opened.fd, SOL_SOCKET, SO_DOMAIN, &domain, &size), 0);
        EXPECT_EQ(domain, AF_PACKET);
        ::close(opened.fd);
    });
}

TEST(CaptureHelper, PassesOnWhyItCouldNotOpen)
{
    if (auto reason = Netns::SkipReason())
        GTEST_SKIP() << *reason;
    Netns net;
    net.Run(Netns::Side::A, [&] {
        CaptureOpenResult opened = OpenCaptureSocketViaHelper(kHelper, 99, kReceiveAll, 0);
        EXPECT_EQ(opened.fd, -1);
        EXPECT_EQ(opened.error, OpenCaptureSocket(99, kReceiveAll, 0).error);
        EXPECT_FALSE(opened.error.empty());
    });
    CaptureOpenResult missing = OpenCaptureSocketViaHelper("/nonexistent/helper", 0, kReceiveAll, 0);
    EXPECT_EQ(missing.fd, -1);
    EXPECT_NE(missing.error.find("cannot start the capture helper"), std::string::npos) << missing.error;
}
