// Test fixture owning a Netns pair: skips when not root outside CI, fails when the pair cannot be built; A's and B's addresses.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/LocalAddresses.h"
#include "tests/support/Netns.h"

class NetnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto reason = Netns::SkipReason())
            GTEST_SKIP() << *reason;
        try {
            m_netns = std::make_unique<Netns>();
        } catch (const std::exception& error) {
            FAIL() << "cannot build the network namespaces: " << error.what();
        }
    }
    void TearDown() override { m_netns.reset(); }

    const Netns& Ns() const { return *m_netns; }

    // The position of A's veth address in A's address list (the interface index of a capture), or -1.
    int IndexOfA() const
    {
        int index = -1;
        Ns().Run(Netns::Side::A, [&] {
            const auto list = LocalIPv4Addresses();
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].address == Ns().AddressValue(Netns::Side::A))
                    index = static_cast<int>(i);
        });
        return index;
    }
    std::string A() const { return Ns().Address(Netns::Side::A); }
    std::string B() const { return Ns().Address(Netns::Side::B); }

private:
    std::unique_ptr<Netns> m_netns;
};
