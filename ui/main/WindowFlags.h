// The main window's five toggles and their copies in the settings store.
#pragma once

class CSettingsStore;

struct WindowFlags {
    bool alwaysOnTop = false;
    bool autoScroll = true;
    bool autoStart = true;
    bool logging = true;
    bool transparent = false;
};

// Replaces AlwaysOnTop, AutoStart, AutoScroll, Logging and Transparent by the stored values.
void LoadWindowFlags(WindowFlags& flags, const CSettingsStore& store);
// Writes "AlwaysOnTop", "AutoStart", "AutoScroll", "Logging" and "Transparent", in this order.
void SaveWindowFlags(const WindowFlags& flags, const CSettingsStore& store);
