// Tests of the window toggles' copies in the settings store.
#include <gtest/gtest.h>

#include "settings/CSettingsStore.h"
#include "tests/support/TempDir.h"
#include "ui/main/WindowFlags.h"
#include "settings/SettingKeys.h"

namespace {

// The saved values are mixed, so a flag written under another's key is likely to show. The store
// keeps them as the texts TRUE and FALSE.
TEST(WindowFlagsTest, SaveWritesAllFiveAndLoadReadsAllFive)
{
    TempDir dir;
    const CSettingsStore store((dir / "settings.ini").string());
    WindowFlags saved;
    saved.alwaysOnTop = true;
    saved.autoScroll = false;
    saved.autoStart = true;
    saved.logging = false;
    saved.transparent = true;
    SaveWindowFlags(saved, store);
    EXPECT_EQ(store.GetString(SettingKey::kAlwaysOnTop), "TRUE");
    EXPECT_EQ(store.GetString(SettingKey::kAutoScroll), "FALSE");
    EXPECT_EQ(store.GetString(SettingKey::kAutoStart), "TRUE");
    EXPECT_EQ(store.GetString(SettingKey::kLogging), "FALSE");
    EXPECT_EQ(store.GetString(SettingKey::kTransparent), "TRUE");

    WindowFlags loaded;
    // These three start as the opposite of what was saved, so the checks pass only if the load
    // overwrites them.
    loaded.autoScroll = true;
    loaded.logging = true;
    loaded.autoStart = false;
    LoadWindowFlags(loaded, store);
    EXPECT_TRUE(loaded.alwaysOnTop);
    EXPECT_FALSE(loaded.autoScroll);
    EXPECT_TRUE(loaded.autoStart);
    EXPECT_FALSE(loaded.logging);
    EXPECT_TRUE(loaded.transparent) << "Transparent is taken at the next start";
}

// Nothing is saved to this file first, so the load finds no keys. It must still complete and give
// false, without an error for the caller to handle.
TEST(WindowFlagsTest, MissingValuesReadAsFalse)
{
    TempDir dir;
    const CSettingsStore store((dir / "none.ini").string());
    WindowFlags flags;
    LoadWindowFlags(flags, store);
    EXPECT_FALSE(flags.autoStart);
    EXPECT_FALSE(flags.autoScroll);
    EXPECT_FALSE(flags.logging);
}

}  // namespace
