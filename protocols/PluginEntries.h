// Adds the delivered plug-ins to a catalogue that has no entry for their protocol numbers.
#pragma once

#include <string>

// For 1 ICMP, 2 IGMP and 6 TCP: when the catalogue at catalogPath has no section for the number,
// adds one with "Name" and "DLL" (the absolute path of pluginFolder/<Name>.so). Existing sections
// are never changed. One atomic write; false when the catalogue could not be read or written.
bool InstallPluginEntries(const std::string& catalogPath, const std::string& pluginFolder);
