// The built-in names of IP protocol numbers 0 to 133 and the protocol column text.
#include "packet/ProtocolNames.h"

#include <cstdint>
#include <charconv>
#include <cstdio>
#include <optional>

#include "packet/ProtocolStage.h"
#include "platform/Resolver.h"

// Builds the protocol column's text from a name, a slash and a number. The overload taking a
// resolver turns the option into an entry or null and hands over to the other, which stops at the
// first source that has a name. The table is the last of these before "unknown" and is indexed by
// the protocol number itself, so inserting or removing a string would rename every protocol after
// it.
const std::array<const char*, kProtocolNameCount> ProtocolNameTable = {
    "Reserved", "ICMP", "IGMP", "GGP", "IP", "ST",
    "TCP", "UCL", "EGP", "IGP", "BBN-RCC-MON", "NVP-II",
    "PUP", "ARGUS", "EMCON", "XNET", "CHAOS", "UDP",
    "MUX", "DCN-MEAS", "HMP", "PRM", "XNS-IDP", "TRUNK-1",
    "TRUNK-2", "LEAF-1", "LEAF-2", "RDP", "IRTP", "ISO-TP4",
    "NETBLT", "MFE-NSP", "MERIT-INP", "SEP", "3PC", "IDPR",
    "XTP", "DDP", "IDPR-CMTP", "TP++", "IL", "SIP",
    "SDRP", "SIP-SR", "SIP-FRAG", "IDRP", "RSVP", "GRE",
    "MHRP", "BNA", "SIPP-ESP", "SIPP-AH", "I-NLSP", "SWIPE",
    "NHRP", "unknown", "unknown", "unknown", "unknown", "unknown",
    "unknown", "Any internal protocol", "CFTP", "any local network", "SAT-EXPAK", "KRYPTOLAN",
    "RVD", "IPPC", "Any distributed system", "SAT-MON", "VISA", "IPCV",
    "CPNX", "CPHB", "WSN", "PVP", "BR-SAT-MON", "SUN-ND",
    "WB-MON", "WB-EXPAK", "ISO-IP", "VMTP", "SECURE-VMTP", "VINES",
    "TTP", "NSFNET-IGP", "DGP", "TCF", "IGRP", "OSPFIGP",
    "Sprite-RPC", "LARP", "MTP", "AX.25", "IPIP", "MICP",
    "SCC-SP", "ETHERIP", "ENCAP", "Any encryption scheme", "GMTP", "IFMP",
    "PNNI", "PIM", "ARIS", "SCPS", "QNX", "Active Networks",
    "IPPCP", "SNP", "Compaq Peer Protocol", "IPX", "VRRP", "PGM",
    "any 0-hop", "L2TP", "DDX", "IATP", "ST", "SRP",
    "UTI", "SMP", "SM", "PTP", "ISIS", "FIRE",
    "CRTP", "CRUDP", "SSCOPMCE", "IPLT", "SPS", "PIPE",
    "SCTP", "Fibre Channel",
};

namespace {

std::string NameSlashNumber(const std::string& name, int number)
{
    // name + "/%d", formatted without a format call for every datagram.
    char digits[16];
    // An int takes at most 11 characters with its sign, so the conversion fits and its error code
    // needs no check. No terminating zero is written, hence the explicit length below.
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    std::string text;
    text.reserve(name.size() + 1 + static_cast<std::size_t>(end - digits));
    text.append(name).append(1, '/').append(digits, static_cast<std::size_t>(end - digits));
    return text;
}

}  // namespace

std::string ProtocolColumnText(int number, bool useSystemDatabase, Resolver* resolver, ProtocolStage* stage)
{
    std::optional<ProtocolDbEntry> entry;
    if (useSystemDatabase && resolver != nullptr)
        entry = resolver->ProtocolByNumber(number);
    // The pointer refers to the local entry, which outlives the call; the returned string holds
    // its own copy of the name.
    return ProtocolColumnText(number, entry ? &*entry : nullptr, stage);
}

std::string ProtocolColumnText(int number, const ProtocolDbEntry* systemEntry, ProtocolStage* stage)
{
    // The number shown here is the entry's own, narrowed to 16 signed bits, not the argument.
    if (systemEntry != nullptr)
        return NameSlashNumber(systemEntry->name, static_cast<std::int16_t>(systemEntry->number));
    if (stage != nullptr) {
        if (std::string name = stage->CatalogName(number); !name.empty())
            return NameSlashNumber(name, number);
    }
    // Without the lower bound, -1 would pass the upper test and become a huge index. 6 gives
    // "TCP/6", while 134 falls through to "unknown/134".
    if (number >= 0 && number < static_cast<int>(kProtocolNameCount))
        return NameSlashNumber(ProtocolNameTable[static_cast<std::size_t>(number)], number);
    return NameSlashNumber("unknown", number);
}
