// Parsing the command line: long and short forms, values in the next word or the same one, and the refusals.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/InterfaceList.h"

namespace {

// Checks how argument words become a CommandLine, how an interface name or address becomes a
// position in a list of local addresses, and when a window is refused for lack of a display. The
// accepting tests parse through one helper, which records a failed expectation with the parser's
// error and carries on with default options, so a refusal shows up as a test failure and not as
// access to an empty optional. The refusal test calls the parser directly, because there the
// options must be absent. The interface test parses first and then resolves, since resolving fills
// in the parsed options.
CommandLine Parsed(const std::vector<std::string>& arguments)
{
    const CommandLineResult result = ParseCommandLine(arguments);
    EXPECT_TRUE(result.options) << result.error;
    return result.options.value_or(CommandLine{});
}

}  // namespace

TEST(CommandLine, LongAndShortFormsMeanTheSame)
{
    // The third spelling packs most: -n takes no value, so the letter after it in "-nc5" is read
    // as another option, and c then takes the rest of the word, 5, as its value.
    const std::vector<std::vector<std::string>> spellings = {
        {"--headless", "--interface", "eth0", "--write", "out.pcap", "--no-resolve", "--count", "5"},
        {"--headless", "-i", "eth0", "-w", "out.pcap", "-n", "-c", "5"},
        {"--headless", "-ieth0", "-wout.pcap", "-nc5"},
        {"--headless", "--interface=eth0", "--write=out.pcap", "-n", "--count=5"},
    };
    for (const auto& arguments : spellings) {
        const CommandLine options = Parsed(arguments);
        EXPECT_TRUE(options.headless);
        EXPECT_EQ(options.interface, "eth0");
        EXPECT_EQ(options.writeFile, "out.pcap");
        EXPECT_TRUE(options.noNameResolution);
        EXPECT_EQ(options.count, 5u);
        EXPECT_TRUE(options.replayFile.empty());
    }
    EXPECT_EQ(Parsed({"--replay", "-"}).replayFile, "-");
    EXPECT_EQ(Parsed({"-r", "-"}).replayFile, "-");
    EXPECT_EQ(Parsed({"-r-"}).replayFile, "-");
    EXPECT_TRUE(Parsed({"-D"}).listInterfaces);
    EXPECT_TRUE(Parsed({"--list-interfaces"}).listInterfaces);
    EXPECT_TRUE(Parsed({"-h"}).help);
    EXPECT_TRUE(Parsed({"--version"}).version);
    EXPECT_EQ(Parsed({"--headless", "--stats"}).stats, CommandLine::Stats::Text);
    // The format follows the equals sign, while the folder is the next word, blank included. The
    // -n behind it must still be read as an option.
    const CommandLine csv = Parsed({"--headless", "--stats=csv", "out dir", "-n"});
    EXPECT_EQ(csv.stats, CommandLine::Stats::Csv);
    EXPECT_EQ(csv.statsFolder, "out dir");
    EXPECT_TRUE(csv.noNameResolution);
    const CommandLine none = Parsed({});
    EXPECT_FALSE(none.headless || none.listInterfaces || none.noNameResolution || none.help);
    EXPECT_FALSE(none.interfaceIndex);
}

TEST(CommandLine, EachRefusalIsOneLineAndParsingStartsAfreshEachTime)
{
    // A missing value is reported under the spelling that was typed ("-i needs", "--write needs"),
    // but a bad value or combination is reported under the long name: "-w -" is answered with
    // "--write needs a file name".
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-q"}, "unknown argument '-q' (try --help)"},
        {{"--nope"}, "unknown argument '--nope' (try --help)"},
        {{"--headless", "file.pcap"}, "unknown argument 'file.pcap' (try --help)"},
        {{"-i"}, "-i needs an address or interface name"},
        {{"--write"}, "--write needs a file to write"},
        {{"--replay", ""}, "--replay needs a capture file (- for standard input)"},
        {{"-w", "-"}, "--write needs a file name: writing the capture to standard output is not supported"},
        {{"-c", "3"}, "--count works only with --headless"},
        {{"--headless", "-c", "-1"}, "--count needs a positive whole number, not '-1'"},
        {{"-i", "lo", "-r", "x.pcap"}, "--interface and --replay cannot be used together"},
        {{"--stats"}, "--stats works only with --headless (the window has Statistics)"},
        {{"--headless", "--stats=csv"}, "--stats=csv needs a folder for the CSV files"},
        {{"--headless", "--stats=xml", "d"}, "--stats takes no value or =csv DIR, not 'xml'"},
    };
    // The second round repeats the same inputs in one process, so anything the parser kept from an
    // earlier call would change an answer here.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [arguments, error] : cases) {
            const CommandLineResult result = ParseCommandLine(arguments);
            EXPECT_FALSE(result.options) << error;
            EXPECT_EQ(result.error, error);
            EXPECT_EQ(result.error.find('\n'), std::string::npos);
        }
    }
}

TEST(CommandLine, TheInterfaceOptionBecomesAPositionInTheAddressList)
{
    LocalAddress eth;
    eth.interfaceName = "eth0";
    eth.interfaceIndex = 2;
    // Addresses are held in network byte order, hence htonl; the bytes C0 00 02 05 read as
    // 192.0.2.5.
    eth.address = htonl(0xC0000205);  // 192.0.2.5
    eth.up = true;
    LocalAddress lo;
    lo.interfaceName = "lo";
    lo.interfaceIndex = 1;
    lo.address = htonl(0x7F000001);
    lo.up = true;
    lo.loopback = true;
    const std::vector<LocalAddress> list = {eth, lo};
    EXPECT_EQ(InterfaceListText(list), "192.0.2.5\teth0\n127.0.0.1\tlo\tloopback\n");

    std::string error;
    CommandLine options = Parsed({"-i", "lo"});
    ASSERT_TRUE(ResolveInterfaceOption(options, list, error)) << error;
    EXPECT_EQ(options.interfaceIndex, 1);
    options = Parsed({"-i", "192.0.2.5"});
    ASSERT_TRUE(ResolveInterfaceOption(options, list, error)) << error;
    EXPECT_EQ(options.interfaceIndex, 0);
    options = Parsed({"-i", "wlan0"});
    EXPECT_FALSE(ResolveInterfaceOption(options, list, error));
    EXPECT_EQ(error, "no local IPv4 address or interface with an IPv4 address is named 'wlan0' (see --list-interfaces)");
    // With no -i there is nothing to look up: resolving succeeds and leaves the index empty, which
    // stays distinct from position 0.
    options = Parsed({});
    EXPECT_TRUE(ResolveInterfaceOption(options, list, error));
    EXPECT_FALSE(options.interfaceIndex);
}

TEST(DisplayCheck, AWindowNeedsAnX11OrWaylandDisplayOrAGivenPlatform)
{
    // A null pointer stands for a variable that is not set and "" for one that is set but empty;
    // both count as no display. One non-empty value among the three is enough to pass.
    struct Case {
        const char* display;
        const char* wayland;
        const char* platform;
        bool refused;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true}, {"", "", "", true},       {":0", nullptr, nullptr, false},
        {nullptr, "wayland-0", nullptr, false}, {nullptr, nullptr, "offscreen", false},
    };
    for (const Case& c : cases) {
        // The lookup is handed in as a function, so the cases need not change the environment of
        // the test process. Names outside the three answer null, like an unset variable.
        const auto reason = MissingDisplayReason([&](const char* name) -> const char* {
            const std::string n = name;
            return n == "DISPLAY" ? c.display : n == "WAYLAND_DISPLAY" ? c.wayland : n == "QT_QPA_PLATFORM" ? c.platform
                                                                                                          : nullptr;
        });
        EXPECT_EQ(reason.has_value(), c.refused) << (c.display ? c.display : "-");
        if (reason) {
            EXPECT_NE(reason->find("--headless"), std::string::npos);
        }
    }
}
