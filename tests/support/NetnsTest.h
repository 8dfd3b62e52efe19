// Test fixture owning a Netns pair: skips when not root outside CI, fails when the pair cannot be built.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Netns.h"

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

private:
    std::unique_ptr<Netns> m_netns;
};
