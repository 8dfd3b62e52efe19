// Builds the capture filters as short chains of checks, each rejecting on its first mismatch.
#include "platform/CaptureFilter.h"

#include <linux/if_ether.h>

#include "platform/CaptureSocket.h"

namespace {

// One test of the chain: load, optionally mask, compare; a mismatch rejects.
struct Check {
    std::uint16_t load;  // BPF_LD | size | BPF_ABS
    std::uint32_t offset;
    std::optional<std::uint32_t> mask;
    std::uint32_t value;
};

constexpr std::uint32_t kMulticastMask = 0xf0000000;
constexpr std::uint32_t kMulticastNet = 0xe0000000;  // 224.0.0.0/4
constexpr int kIgmp = 2;

std::vector<Check> ChecksFor(std::uint32_t receiveMode, int socketProtocol)
{
    // "ip" on raw IPv4 is a test of the version field.
    std::vector<Check> checks = {{BPF_LD | BPF_B | BPF_ABS, 0, 0xf0, 0x40}};
    const Check protocol{BPF_LD | BPF_B | BPF_ABS, 9, std::nullopt, 0};
    const Check multicast{BPF_LD | BPF_W | BPF_ABS, 16, kMulticastMask, kMulticastNet};
    // IGMP mode takes every IGMP datagram: reports go to groups, but a querier may also ask one
    // host at its own unicast address.
    if (receiveMode == kReceiveIgmpMulticast) {
        Check igmp = protocol;
        igmp.value = kIgmp;
        checks.push_back(igmp);
    }
    if (receiveMode == kReceiveMulticast)
        checks.push_back(multicast);
    if (socketProtocol != 0 && !(receiveMode == kReceiveIgmpMulticast && socketProtocol == kIgmp)) {
        Check wanted = protocol;
        wanted.value = static_cast<std::uint32_t>(socketProtocol);
        checks.push_back(wanted);
    }
    return checks;
}

bool Known(std::uint32_t receiveMode, int socketProtocol)
{
    return (receiveMode == kReceiveAll || receiveMode == kReceiveMulticast || receiveMode == kReceiveIgmpMulticast) &&
           socketProtocol >= 0 && socketProtocol <= 255;
}

// Appends the chain and its two returns; every mismatch jumps to the final "ret #0".
void AppendChain(std::vector<sock_filter>& code, const std::vector<Check>& checks)
{
    std::size_t remaining = 0;
    for (const Check& check : checks)
        remaining += check.mask ? 3 : 2;
    for (const Check& check : checks) {
        code.push_back({check.load, 0, 0, check.offset});
        --remaining;
        if (check.mask) {
            code.push_back({BPF_ALU | BPF_AND | BPF_K, 0, 0, *check.mask});
            --remaining;
        }
        --remaining;
        // From the instruction after this jump: the rest of the chain, then "accept", then "reject".
        code.push_back({BPF_JMP | BPF_JEQ | BPF_K, 0, static_cast<std::uint8_t>(remaining + 1), check.value});
    }
    code.push_back({BPF_RET | BPF_K, 0, 0, kFilterSnapLength});
    code.push_back({BPF_RET | BPF_K, 0, 0, 0});
}

}  // namespace

std::optional<std::string> FilterExpression(std::uint32_t receiveMode, int socketProtocol)
{
    if (!Known(receiveMode, socketProtocol))
        return std::nullopt;
    std::string expression = receiveMode == kReceiveAll         ? "ip"
                             : receiveMode == kReceiveMulticast ? "ip and dst net 224.0.0.0/4"
                                                                : "ip proto 2";
    if (socketProtocol != 0 && !(receiveMode == kReceiveIgmpMulticast && socketProtocol == kIgmp))
        expression += " and ip proto " + std::to_string(socketProtocol);
    return expression;
}

std::optional<std::vector<sock_filter>> IPv4FilterProgram(std::uint32_t receiveMode, int socketProtocol)
{
    if (!Known(receiveMode, socketProtocol))
        return std::nullopt;
    std::vector<sock_filter> code;
    AppendChain(code, ChecksFor(receiveMode, socketProtocol));
    return code;
}

std::optional<std::vector<sock_filter>> PacketSocketFilterProgram(std::uint32_t receiveMode, int socketProtocol)
{
    std::optional<std::vector<sock_filter>> datagram = IPv4FilterProgram(receiveMode, socketProtocol);
    if (!datagram)
        return std::nullopt;
    std::vector<sock_filter> code = {
        {BPF_LD | BPF_H | BPF_ABS, 0, 0, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)},
        {BPF_JMP | BPF_JEQ | BPF_K, 1, 0, ETH_P_IP},
        {BPF_RET | BPF_K, 0, 0, 0},
    };
    code.insert(code.end(), datagram->begin(), datagram->end());
    return code;
}
