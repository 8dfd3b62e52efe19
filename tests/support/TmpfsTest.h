// A test fixture that mounts a 1 MiB tmpfs before each test (skipped only where TmpfsMount says so).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <memory>

#include "tests/support/TmpfsMount.h"

class TmpfsTest : public ::testing::Test {
public:
    static constexpr std::size_t kTmpfsBytes = 1 << 20;

protected:
    void SetUp() override
    {
        if (auto reason = TmpfsMount::SkipReason())
            GTEST_SKIP() << *reason;
        try {
            m_disk = std::make_unique<TmpfsMount>(kTmpfsBytes);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }
    TmpfsMount& Disk() { return *m_disk; }

private:
    std::unique_ptr<TmpfsMount> m_disk;
};
