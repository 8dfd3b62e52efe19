// Loading and saving the main window's toggles.
#include "ui/main/WindowFlags.h"

#include "settings/CSettingsStore.h"

void LoadWindowFlags(WindowFlags& flags, const CSettingsStore& store)
{
    flags.alwaysOnTop = store.GetBool("AlwaysOnTop");
    flags.autoStart = store.GetBool("AutoStart");
    flags.autoScroll = store.GetBool("AutoScroll");
    flags.logging = store.GetBool("Logging");
    flags.transparent = store.GetBool("Transparent");
}

void SaveWindowFlags(const WindowFlags& flags, const CSettingsStore& store)
{
    store.SetBool("AlwaysOnTop", flags.alwaysOnTop);
    store.SetBool("AutoStart", flags.autoStart);
    store.SetBool("AutoScroll", flags.autoScroll);
    store.SetBool("Logging", flags.logging);
    store.SetBool("Transparent", flags.transparent);
}
