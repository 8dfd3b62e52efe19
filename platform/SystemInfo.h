// Facts about the running system: settings file location, temporary path, kernel version text.
#pragma once

#include <string>

// $HALVERN_SETTINGS when set, else ${XDG_CONFIG_HOME:-$HOME/.config}/halvern/settings.ini, the home
// folder taken from the password database when HOME is unset or empty.
std::string SettingsFilePath();
// The user's home folder in the password database ("/nonexistent" when it has no entry).
std::string HomeOfUser();
// $TMPDIR when set and not empty, else /tmp; without a trailing "/".
std::string TempPath();
// The running kernel's version as major << 16 | minor << 8 | patch, formatted "%x".
std::string KernelVersionText();
