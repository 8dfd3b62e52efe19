// Sets up and restores the working folder, settings and time zone of a packet test.
#include "tests/support/PacketTestFolder.h"

#include <ctime>

PacketTestFolder::PacketTestFolder()
    : m_cwd(m_dir.Path()), m_settingsEnv("HALVERN_SETTINGS", (m_dir / "settings.ini").string()), m_tz("TZ", "UTC")
{
    ::tzset();
    WriteAcceptingRuleFiles(m_dir / "Resource", false);
    WriteFileBytes(m_dir / "settings.ini", "[Halvern]\r\nLogFileName=Resource/FileLog.txt\r\nAutoDNSResolve=FALSE\r\n");
}

PacketTestFolder::~PacketTestFolder()
{
    ::tzset();
}
