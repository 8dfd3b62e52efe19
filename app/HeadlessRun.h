// The headless run: captures at once and prints rows until the replay ends, the count or a signal.
#pragma once

#include "CommandLine.h"

class TempFolder;

class HeadlessRun {
public:
    explicit HeadlessRun(TempFolder& temp) : m_temp(temp) {}
    // Returns the exit status: 0 normal end, 1 the capture could not start, 2 an unreadable file.
    int Run(const CommandLine& options);

private:
    TempFolder& m_temp;
};
