// Loading and saving the main window's toggles.
#include "ui/main/WindowFlags.h"

#include "settings/CSettingsStore.h"
#include "settings/SettingKeys.h"

// Moves the main window's toggles between WindowFlags and the settings store, one key per field.
// Loading overwrites all five fields, so the struct's own defaults last only until then.
void LoadWindowFlags(WindowFlags& flags, const CSettingsStore& store)
{
    flags.alwaysOnTop = store.GetBool(SettingKey::kAlwaysOnTop);
    flags.autoStart = store.GetBool(SettingKey::kAutoStart);
    flags.autoScroll = store.GetBool(SettingKey::kAutoScroll);
    flags.logging = store.GetBool(SettingKey::kLogging);
    flags.transparent = store.GetBool(SettingKey::kTransparent);
}

// A new toggle needs a line in both functions: missing here, a change to it never reaches the
// store.
void SaveWindowFlags(const WindowFlags& flags, const CSettingsStore& store)
{
    store.SetBool(SettingKey::kAlwaysOnTop, flags.alwaysOnTop);
    store.SetBool(SettingKey::kAutoStart, flags.autoStart);
    store.SetBool(SettingKey::kAutoScroll, flags.autoScroll);
    store.SetBool(SettingKey::kLogging, flags.logging);
    store.SetBool(SettingKey::kTransparent, flags.transparent);
}
