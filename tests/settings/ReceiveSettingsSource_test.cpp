// The receive thread's settings snapshot: taken from the file, taken again after it changes, names off for -n.
#include <gtest/gtest.h>

#include "platform/FileChangeMonitor.h"
#include "settings/CSettingsStore.h"
#include "settings/ReceiveSettingsSource.h"
#include "settings/SettingKeys.h"
#include "tests/support/TempDir.h"

namespace {

// The fixture writes a complete settings file through a store, and each test then builds a source
// on the shared monitor and reads snapshots with Current. Later writes go through the same store,
// so the tests see whether the next Current follows the file. TurnNamesOff is the exception: it
// overrides one flag whatever the file holds.
class ReceiveSettingsSourceTest : public ::testing::Test {
protected:
    ReceiveSettingsSourceTest()
    {
        m_store.SetBool(SettingKey::kAutoDNSResolve, true);
        m_store.SetBool(SettingKey::kUseDNSFile, true);
        m_store.SetString(SettingKey::kDNSFileLocation, "Resource/FileDNS.txt");
        m_store.SetBool(SettingKey::kUseWindowsProtocol, false);
        m_store.SetString(SettingKey::kLogFileName, "Resource/FileLog.txt");
        m_store.SetBool(SettingKey::kTempFile, true);
        m_store.SetString(SettingKey::kTempFileMaxSZ, "5");
    }

    // The order of these members matters. The folder must exist before its path goes into the
    // environment variable, and the variable must be set before the store is built with its
    // default path.
    TempDir m_dir;
    ScopedEnv m_env{"HALVERN_SETTINGS", (m_dir / "settings.ini").string()};
    CSettingsStore m_store;
    FileChangeMonitor m_monitor;
};

}  // namespace

TEST_F(ReceiveSettingsSourceTest, TheSnapshotHoldsTheFileAndFollowsItsChanges)
{
    ReceiveSettingsSource source(m_monitor);
    // Taken by value, so this snapshot does not depend on what later calls to Current do.
    const ReceiveSettings first = source.Current();
    EXPECT_TRUE(first.autoDNSResolve);
    EXPECT_TRUE(first.useDNSFile);
    EXPECT_EQ(first.dnsFileLocation, "Resource/FileDNS.txt");
    EXPECT_FALSE(first.useWindowsProtocol);
    EXPECT_EQ(first.logFileName, "Resource/FileLog.txt");
    EXPECT_TRUE(first.tempFile);
    EXPECT_EQ(first.tempFileMaxSZ, "5");

    ASSERT_TRUE(m_store.SetBool(SettingKey::kUseWindowsProtocol, true));
    ASSERT_TRUE(m_store.SetString(SettingKey::kTempFileMaxSZ, "12"));
    ASSERT_TRUE(m_store.SetBool(SettingKey::kAutoDNSResolve, false));
    // The test does not drive the monitor itself; this call alone has to pick up all three writes.
    const ReceiveSettings& changed = source.Current();
    EXPECT_TRUE(changed.useWindowsProtocol);
    EXPECT_EQ(changed.tempFileMaxSZ, "12");
    EXPECT_FALSE(changed.autoDNSResolve);
}

TEST_F(ReceiveSettingsSourceTest, NamesOffHoldsWhateverTheFileSaysLater)
{
    ReceiveSettingsSource source(m_monitor);
    // Shows the flag starts out on, so the false below can only come from TurnNamesOff.
    ASSERT_TRUE(source.Current().autoDNSResolve);
    source.TurnNamesOff();
    EXPECT_FALSE(source.Current().autoDNSResolve);
    EXPECT_TRUE(source.Current().useDNSFile) << "only the lookups are off, the rest is the file's";

    ASSERT_TRUE(m_store.SetBool(SettingKey::kAutoDNSResolve, true));
    // The new log name proves that the file was read again, so the flag below is off because of
    // the override and not because the snapshot is old.
    ASSERT_TRUE(m_store.SetString(SettingKey::kLogFileName, "other.txt"));
    EXPECT_EQ(source.Current().logFileName, "other.txt");
    EXPECT_FALSE(source.Current().autoDNSResolve);
}
