// Runs test code in a child process with its own network and mount namespaces and a dnsmasq on loopback.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct DnsServerRun {
    bool ok = false;      // the namespace and server were set up and body ran
    std::string output;   // what body returned
    std::string error;    // why the setup failed (with the server's log when it has one)
};

// In a forked child: new network namespace (only loopback, up) and private mount namespace in
// which /etc/resolv.conf names 127.0.0.1, /etc/hosts holds only localhost and /etc/nsswitch.conf
// asks files then dns. dnsmasq serves on 127.0.0.1:53 with dnsmasqRecords (for example
// "--ptr-record=1.0.0.10.in-addr.arpa,name") and nothing else; then body runs and its text is
// handed back. extraHosts is appended to that /etc/hosts. No lookup made there can reach the
// machine's own resolver.
DnsServerRun RunWithDnsServer(const std::vector<std::string>& dnsmasqRecords, const std::function<std::string()>& body,
                              const std::string& extraHosts = "");

// True when namespace tests may be skipped: not root and the CI variable unset.
bool MaySkipNamespaceTests();
