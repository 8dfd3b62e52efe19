// The working folder of a packet test: its own settings file, rule files that list everything, TZ=UTC.
#pragma once

#include "tests/support/TempDir.h"

// Makes a scratch folder the working directory with HALVERN_SETTINGS inside it (logging to
// Resource/FileLog.txt, no name resolution), rule files that accept every datagram and TZ=UTC, so
// time texts and log records are the same on every machine.
class PacketTestFolder {
public:
    PacketTestFolder();
    ~PacketTestFolder();
    PacketTestFolder(const PacketTestFolder&) = delete;
    PacketTestFolder& operator=(const PacketTestFolder&) = delete;

    const TempDir& Dir() const { return m_dir; }
    std::filesystem::path LogFile() const { return m_dir / "Resource/FileLog.txt"; }

private:
    TempDir m_dir;
    ScopedWorkingDirectory m_cwd;
    ScopedEnv m_settingsEnv;
    ScopedEnv m_tz;
};
