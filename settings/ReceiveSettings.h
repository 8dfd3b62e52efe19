// The settings the receive thread reads per datagram, as one snapshot of the settings file.
#pragma once

#include <string>

struct ReceiveSettings {
    bool autoDNSResolve = false;  // off for a run without name resolution, whatever the file says
    bool useDNSFile = false;
    std::string dnsFileLocation;
    bool useWindowsProtocol = false;
    std::string logFileName;
    bool tempFile = false;
    std::string tempFileMaxSZ;
};
