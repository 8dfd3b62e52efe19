// Fuzz target of CPacket::Process over arbitrary rule files, catalogue, DNS file, settings and datagram.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packet/CPacket.h"
#include "protocols/DefaultProtocolStage.h"
#include "packet/FilterRules.h"
#include "tests/fuzz/support/FuzzScratch.h"
#include "packet/PacketLog.h"
#include "protocols/PluginCaller.h"
#include "platform/IniFile.h"
#include "packet/ProtocolStage.h"
#include "platform/Resolver.h"
#include "capture/PacketStore.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "packet fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

constexpr std::array<const char*, 6> kRuleFiles = {"protocol.txt", "src_ip.txt",    "src_port.txt",
                                                   "dest_ip.txt",  "dest_port.txt", "text.txt"};
constexpr const char* kCatalogue = "Resource/ProtocolFile.txt";
constexpr const char* kDnsFile = "Resource/FileDNS.txt";
constexpr const char* kLogFile = "Resource/FileLog.txt";

// The only plug-in files the fuzzed catalogue may name: the delivered ones, or nothing.
const std::array<std::string, 4> kPlugins = {"", HALVERN_BIN_DIR "/ICMP.so", HALVERN_BIN_DIR "/TCP.so",
                                             HALVERN_BIN_DIR "/IGMP.so"};

bool IsDeliveredPlugin(const std::string& text)
{
    return std::find(kPlugins.begin(), kPlugins.end(), text) != kPlugins.end();
}

// Input choices taken from the end of the input.
struct Choices {
    std::uint16_t flags = 0;
    std::uint16_t length = 0;  // the received length when kFlagLength is set, else the length on the wire
    std::int64_t seconds = 0;
};

enum Flag : std::uint16_t {
    kFlagAutoDns = 1 << 0,
    kFlagUseDnsFile = 1 << 1,
    kFlagSystemProtocols = 1 << 2,
    kFlagNoLogging = 1 << 3,
    kFlagTempFile = 1 << 4,  // the setting only: accepted datagrams are always stored
    kFlagReverseAnswers = 1 << 5,
    kFlagProtocolAnswers = 1 << 6,
    kFlagLength = 1 << 7,
    kFlagPurge = 1 << 8,
    kFlagFreshRecord = 1 << 15,  // a new CPacket instead of the one kept across inputs
};
constexpr std::uint16_t kRulePresentShift = 9;  // bits 9 to 14: which rule files exist

// Answers every question from the input; never asks the system.
class InputResolver final : public Resolver {
public:
    std::optional<std::string> reverse;
    std::optional<ProtocolDbEntry> protocol;

    std::optional<std::string> ReverseLookup(std::uint32_t) override { return reverse; }
    std::optional<std::uint32_t> ForwardLookup(const std::string&) override { return std::nullopt; }
    std::optional<ProtocolDbEntry> ProtocolByNumber(int) override { return protocol; }
};

// The fuzzed catalogue with every "DLL" value replaced by a delivered plug-in chosen by its first
// byte. Returns nothing when the written text would still name anything else.
std::optional<std::string> SafeCatalogue(const std::string& text)
{
    IniDocument document = IniDocument::Parse(text);
    for (const std::string& section : document.Sections()) {
        const std::optional<std::string> dll = document.Get(section, "DLL");
        if (!dll)
            continue;
        const std::string& plugin = kPlugins[dll->empty() ? 0 : static_cast<unsigned char>(dll->front()) % 4];
        document.Set(section, "DLL", StorableIniValue(plugin).value_or(""));
    }
    std::string written = document.Serialize();
    // Read back as the catalogue reads it, no section may name anything else (this covers the
    // "%d" sections of every protocol number).
    const IniDocument check = IniDocument::Parse(written);
    for (const std::string& section : check.Sections())
        if (!IsDeliveredPlugin(check.Get(section, "DLL").value_or("")))
            return std::nullopt;
    return written;
}

std::string FlagText(const Choices& choices, Flag flag)
{
    return (choices.flags & flag) != 0 ? "TRUE" : "FALSE";
}

void WriteSettings(const FuzzScratch& scratch, const Choices& choices)
{
    const std::string settings = "[Halvern]\r\nAutoDNSResolve=" + FlagText(choices, kFlagAutoDns) +
                                 "\r\nUseDNSFile=" + FlagText(choices, kFlagUseDnsFile) +
                                 "\r\nUseWindowsProtocol=" + FlagText(choices, kFlagSystemProtocols) +
                                 "\r\nTempFile=" + FlagText(choices, kFlagTempFile) +
                                 "\r\nDNSFileLocation=" + kDnsFile + "\r\nLogFileName=" + kLogFile + "\r\n";
    FuzzScratch::WriteFile(scratch.SettingsPath(), settings);
}

// An address column shows the dotted address or a valid host name, nothing else.
void CheckAddressText(const std::string& shown, const std::string& dotted)
{
    if (shown != dotted && !IsValidHostName(shown))
        Fault("address column shows an unsafe name:", shown);
}

struct Fuzzer {
    FuzzScratch scratch;
    InputResolver resolver;
    std::unique_ptr<ProtocolStage> stage = MakeDefaultProtocolStage();
    // One record for every datagram, as the receive thread keeps it: its caches must see each
    // input's files. (The fake resolver's protocol answers are no file, so a kept record may
    // show the answers of an earlier input; a fresh record checks those.)
    CPacket kept{stage.get(), &resolver};
    PacketStore temp;  // in $TMPDIR, which the scratch folder set
    std::vector<char> buffer = std::vector<char>(kReceiveBufferSize, 0);
    std::uint64_t row = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fuzzer fuzzer;
    FuzzedDataProvider input(data, size);
    Choices choices;
    choices.flags = input.ConsumeIntegral<std::uint16_t>();
    choices.length = input.ConsumeIntegral<std::uint16_t>();
    choices.seconds = input.ConsumeIntegral<std::int64_t>();

    for (std::size_t i = 0; i < kRuleFiles.size(); ++i) {
        const std::string text = input.ConsumeRandomLengthString(1024);
        const std::string path = std::string("Resource/Filter/") + kRuleFiles[i];
        if ((choices.flags >> (kRulePresentShift + i) & 1U) != 0)
            FuzzScratch::WriteFile(path, text);
        else
            FuzzScratch::RemoveFile(path);
    }
    const std::optional<std::string> catalogue = SafeCatalogue(input.ConsumeRandomLengthString(4096));
    if (!catalogue)
        Fault("the catalogue could not be limited to the delivered plug-ins");
    FuzzScratch::WriteFile(kCatalogue, *catalogue);
    FuzzScratch::WriteFile(kDnsFile, input.ConsumeRandomLengthString(2048));
    const std::string reverseName = input.ConsumeRandomLengthString(300);
    const std::string protocolName = input.ConsumeRandomLengthString(64);
    const int statedNumber = input.ConsumeIntegral<std::uint8_t>();
    const std::string datagram = input.ConsumeRemainingBytesAsString().substr(0, kReceiveBufferSize);

    fuzzer.resolver.reverse.reset();
    fuzzer.resolver.protocol.reset();
    if ((choices.flags & kFlagReverseAnswers) != 0)
        fuzzer.resolver.reverse = reverseName;
    if ((choices.flags & kFlagProtocolAnswers) != 0)
        fuzzer.resolver.protocol = ProtocolDbEntry{protocolName, statedNumber};
    WriteSettings(fuzzer.scratch, choices);
    FuzzScratch::RemoveFile(kLogFile);

    // The receive buffer: zero beyond the received bytes.
    std::copy(datagram.begin(), datagram.end(), fuzzer.buffer.begin());
    std::uint32_t length = static_cast<std::uint32_t>(datagram.size());
    if ((choices.flags & kFlagLength) != 0)
        length = std::max<std::uint32_t>(length, choices.length);
    const Datagram bytes(fuzzer.buffer.data(), length);
    const std::string received(bytes.Chars());

    std::unique_ptr<CPacket> fresh;
    if ((choices.flags & kFlagFreshRecord) != 0)
        fresh = std::make_unique<CPacket>(fuzzer.stage.get(), &fuzzer.resolver);
    CPacket& packet = fresh ? *fresh : fuzzer.kept;
    std::timespec when{};
    when.tv_sec = static_cast<std::time_t>(choices.seconds);
    const bool logging = (choices.flags & kFlagNoLogging) == 0;
    // The length field doubles as the length on the wire: above the received length, the
    // datagram is one that the capture cut short.
    packet.Process(bytes, logging, when, choices.length);
    if (packet.IsCut() && ((length < 16 && !packet.Source().empty()) ||
                           (length < 20 && !packet.Destination().empty())))
        Fault("an address of a datagram cut short was shown without its bytes");

    const std::string source = packet.Source();
    const std::string destination = packet.Destination();
    // The filter decision is the one the rule files give when read afresh.
    const FilterFields filterFields{packet.ProtocolNumber(), source, packet.SourcePort(), destination,
                                    packet.DestinationPort()};
    if (::ApplyFilter(filterFields, received) != packet.IsAccepted())
        Fault("the filter decision differs from the rule files'");
    const LogRecordFields fields{packet.GetTimeText(), packet.GetProtocolText(), source, destination, packet.Detail()};
    const std::optional<std::string> log = ReadWholeFile(kLogFile);
    if (packet.IsAccepted() && logging) {
        if (!log || *log != FormatLogRecord(fields, received))
            Fault("the log file does not hold exactly the record");
    } else if (log) {
        Fault("a log record was written for a datagram that is not logged");
    }
    // The delivered plug-ins never fail: the error text means the plug-in runner crashed or hung.
    if (packet.GetOtherText() == PluginCaller::kErrorText)
        Fault("a delivered plug-in failed");
    CheckAddressText(packet.LookUpSourceText(), source);
    CheckAddressText(packet.LookUpDestinationText(), destination);

    if (packet.IsAccepted()) {
        const std::string name = PacketStore::FileName(std::to_string(++fuzzer.row), packet.GetTimeText());
        if (!fuzzer.temp.StoreDatagram(name, Datagram(fuzzer.buffer.data(), length)))
            Fault("the datagram could not be stored:", name);
        if (fuzzer.temp.ReadDatagram(name) != received)
            Fault("the stored datagram reads back differently:", name);
        if ((choices.flags & kFlagPurge) != 0)
            fuzzer.temp.PurgeTempFolder(choices.length);
        if ((choices.flags & kFlagPurge) == 0 || fuzzer.row % 64 == 0)
            fuzzer.temp.ClearTempFolder();
    }
    std::fill_n(fuzzer.buffer.begin(), length, 0);
    return 0;
}
