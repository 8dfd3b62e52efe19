// Turns the program's choice of address into a capture request, checks it against the interfaces, and carries it as arguments.
#include "platform/CaptureRequest.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>

#include "platform/CaptureFilter.h"

namespace {

// Builds, checks and carries the four values that describe a capture. ResolveCaptureRequest turns
// a list index into an interface and address, RequestArguments writes the request as text for a
// command line, and ParseRequestArguments reads it back, refusing what is malformed.
// RequestMismatch then compares a request with a list of addresses, as these can change in
// between. Numbers must fill their whole text: "12x" and an empty string are refused.
template <typename T>
bool ParseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && stop == end && !text.empty();
}

std::string ModeText(std::uint32_t receiveMode)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", receiveMode);
    return text;
}

}  // namespace

CaptureRequestResult ResolveCaptureRequest(const std::vector<LocalAddress>& addresses, int listIndex,
                                           std::uint32_t receiveMode, int socketProtocol)
{
    CaptureRequestResult result;
    // With no address at all, the index says nothing a user can act on: name what is missing.
    if (addresses.empty()) {
        result.error = kNoUsableAddressError;
        return result;
    }
    // The negative test comes first, because the cast would turn -1 into a huge index.
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= addresses.size()) {
        result.error = "interface index " + std::to_string(listIndex) + " has no IPv4 address";
        return result;
    }
    const LocalAddress& local = addresses[static_cast<std::size_t>(listIndex)];
    if (local.interfaceIndex <= 0) {
        result.error = "interface " + local.interfaceName + " has no interface index";
        return result;
    }
    if (socketProtocol < 0 || socketProtocol > 255) {
        result.error = "socket protocol " + std::to_string(socketProtocol) + " is not an IP protocol number";
        return result;
    }
    // The protocol range is already checked, so an empty result here can only mean the mode.
    if (!FilterExpression(receiveMode, socketProtocol)) {
        result.error = "unknown receive mode " + ModeText(receiveMode);
        return result;
    }
    result.request = CaptureRequest{local.interfaceIndex, local.address, receiveMode, socketProtocol};
    return result;
}

// Interface and address must match in the same entry; an address that moved to another interface
// counts as a mismatch.
std::optional<std::string> RequestMismatch(const std::vector<LocalAddress>& addresses, const CaptureRequest& request)
{
    for (const LocalAddress& local : addresses)
        if (local.interfaceIndex == request.interfaceIndex && local.address == request.address)
            return std::nullopt;
    return "interface " + std::to_string(request.interfaceIndex) + " no longer has the address " +
           DottedAddress(request.address);
}

// The order is the one ParseRequestArguments expects, so both must change together.
std::vector<std::string> RequestArguments(const CaptureRequest& request)
{
    return {std::to_string(request.interfaceIndex), DottedAddress(request.address),
            std::to_string(request.receiveMode), std::to_string(request.socketProtocol)};
}

std::optional<CaptureRequest> ParseRequestArguments(const std::vector<std::string>& arguments)
{
    CaptureRequest request;
    in_addr address{};
    // The count is tested first, as the rest indexes the arguments.
    if (arguments.size() != 4 || !ParseNumber(arguments[0], request.interfaceIndex) || request.interfaceIndex <= 0 ||
        ::inet_pton(AF_INET, arguments[1].c_str(), &address) != 1 || !ParseNumber(arguments[2], request.receiveMode) ||
        !ParseNumber(arguments[3], request.socketProtocol) || !FilterExpression(request.receiveMode, request.socketProtocol))
        return std::nullopt;
    // inet_pton leaves the address in network byte order, and it is stored that way.
    request.address = address.s_addr;
    return request;
}
