// What the capture helper is asked to capture: an interface by kernel index and address, a receive mode, a protocol.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalAddresses.h"

struct CaptureRequest {
    int interfaceIndex = 0;     // kernel interface index
    std::uint32_t address = 0;  // the IPv4 address the interface must still have, network byte order
    std::uint32_t receiveMode = 0;
    int socketProtocol = 0;  // 0 or the one IP protocol let through
};

// Said when the machine has no IPv4 address to capture on at all.
inline constexpr const char* kNoUsableAddressError =
    "no network interface with an IPv4 address is up; see --list-interfaces";

struct CaptureRequestResult {
    std::optional<CaptureRequest> request;
    std::string error;  // one-line reason when there is no request
};

// The request for entry listIndex of addresses (LocalIPv4Addresses()), the capture's interface
// index as the program names it; refused for an empty list (kNoUsableAddressError), a position
// outside the list, an unknown receive mode or a protocol outside 0..255.
CaptureRequestResult ResolveCaptureRequest(const std::vector<LocalAddress>& addresses, int listIndex,
                                           std::uint32_t receiveMode, int socketProtocol);

// Why addresses show no entry of the request's interface with its address, or nothing when they do.
std::optional<std::string> RequestMismatch(const std::vector<LocalAddress>& addresses, const CaptureRequest& request);

// The helper's arguments for a request, and back; nothing for arguments of another form.
std::vector<std::string> RequestArguments(const CaptureRequest& request);
std::optional<CaptureRequest> ParseRequestArguments(const std::vector<std::string>& arguments);
