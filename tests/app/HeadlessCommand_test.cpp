// The program's command line end to end: rows on standard output, exit statuses and one-line errors.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "tests/support/Datagrams.h"
#include "resources/ProgramVersion.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/PcapWriter.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"

namespace {

// Settings with name resolution off, so nothing here asks the machine's resolver; with the current
// "Version", so the start-up does not put the defaults (resolution on) back.
void WriteSettings(const TempDir& dir, const std::string& extra = {})
{
    // The extra lines land at the end of the [Halvern] section, so they must be whole key=value
    // lines with their own line ends.
    WriteFileBytes(dir / "settings.ini", "[Halvern]\r\nAutoDNSResolve=FALSE\r\nTempFile=TRUE\r\nTempFileMaxSZ=5\r\n"
                                         "Version=" + KernelVersionText() + "\r\n" + extra);
}

// Counts occurrences that do not overlap, as the search resumes behind the last match. The part
// must not be empty: an empty match would never move the position forward and the loop would not
// end.
std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}  // namespace

TEST(HeadlessCommand, ReplayPrintsOneTabSeparatedRowPerIpv4Datagram)
{
    TempDir dir;
    WriteSettings(dir);
    PcapWriter writer(1);  // Ethernet
    // The arguments are protocol, source, destination and total length, so 28 is a 20-byte IPv4
    // header with 8 bytes behind it. 0x0800 is the EtherType of IPv4.
    writer.Add(MakeEthernet(MakeIpv4(17, "10.1.0.1", "10.1.0.2", 28), 0x0800), 1071964800);
    // The ARP frame sits between two datagrams to show that it takes no row number: the rows
    // around it must still be 1 and 2.
    writer.Add(MakeEthernet("not ip at all", 0x0806), 1071964800);
    writer.Add(MakeEthernet(MakeIpv4(6, "10.1.0.3", "10.1.0.4", 40), 0x0800), 1071964801);
    writer.Add(MakeEthernet(MakeIpv4(47, "10.1.0.5", "10.1.0.6", 24), 0x0800), 1071964802);
    writer.Write(dir / "f.pcap");

    ProgramRunResult run = RunHalvern(dir, "--headless --replay f.pcap");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> rows = Lines(run.out);
    // The count is asserted, not just expected, because the lines below index into the rows.
    ASSERT_EQ(rows.size(), 3u) << run.out;
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(rows[0].rfind("1\t", 0), 0u);
    EXPECT_EQ(rows[1].rfind("2\t", 0), 0u);
    EXPECT_EQ(rows[2].rfind("3\t", 0), 0u);
    for (const std::string& row : rows)
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 5) << row;
    // Neighbouring columns are matched together with the tabs between them, which pins their order
    // as well as their texts.
    EXPECT_NE(rows[0].find("UDP/17\t10.1.0.1\t10.1.0.2"), std::string::npos) << rows[0];
    EXPECT_NE(rows[2].find("GRE/47\t10.1.0.5\t10.1.0.6\t"), std::string::npos) << rows[2];
    EXPECT_FALSE(std::filesystem::exists(dir / "~hv_tmp")) << "the temporary folder is removed at the end";
    EXPECT_EQ(run.err.find("skipped:"), std::string::npos) << "an ARP frame is another protocol: " << run.err;

    // The row limit also ends the processing: the datagram after the last listed one is not logged.
    WriteSettings(dir, "Logging=TRUE\r\nLogFileName=log.txt\r\n");
    // The capture holds three datagrams, so a limit of 2 leaves one unread that would show up as a
    // third log entry.
    ProgramRunResult limited = RunHalvern(dir, "--headless --replay f.pcap --count 2");
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(Lines(limited.out).size(), 2u);
    // A line of 82 dashes is counted as the mark of one logged datagram. Including the line end
    // keeps a single line of dashes from being counted more than once.
    EXPECT_EQ(CountOf(ReadFileBytes(dir / "log.txt"), std::string(82, '-') + "\r\n"), 2u);
    WriteSettings(dir);
    EXPECT_NE(ReadFileBytes(dir / "settings.ini").find("AutoDNSResolve=FALSE"), std::string::npos);
}

TEST(HeadlessCommand, DatagramsOfAnotherVersionAreSkippedAndCounted)
{
    TempDir dir;
    WriteSettings(dir);
    // The first byte holds the version in its upper half and the header length in its lower half.
    // 0x65 says version 6 while the frame still announces IPv4, so the datagram contradicts its
    // own frame.
    std::string notFour = MakeIpv4(17, "10.1.0.9", "10.1.0.8", 28);
    notFour[0] = '\x65';
    PcapWriter writer(1);
    writer.Add(MakeEthernet(notFour, 0x0800), 1071964800);
    writer.Add(MakeEthernet(MakeIpv4(17, "10.1.0.1", "10.1.0.2", 28), 0x0800), 1071964800);
    // The same datagram behind a VLAN tag (0x8100): the version must be checked after the tag is
    // passed, and this one brings the total to 2.
    writer.Add(MakeEthernet(notFour, 0x0800, {0x8100}), 1071964801);
    writer.Write(dir / "versions.pcap");
    ProgramRunResult run = RunHalvern(dir, "--headless --replay versions.pcap");
    ASSERT_EQ(run.status, 0) << run.err;
    // One row remains, from the valid datagram placed between the two others, so a skipped
    // datagram does not end the replay.
    ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
    EXPECT_NE(run.out.find("UDP/17\t10.1.0.1\t10.1.0.2"), std::string::npos) << run.out;
    const std::vector<std::string> lines = Lines(run.err);  // as root, a warning comes first
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "skipped: 2") << run.err;
    // The total is reported once, not anew for each skipped datagram.
    EXPECT_EQ(CountOf(run.err, "skipped:"), 1u) << run.err;
}

TEST(HeadlessCommand, RecordsCutShortShowOnlyWhatWasCaptured)
{
    TempDir dir;
    WriteSettings(dir);
    const std::string udp = MakeEthernet(MakeIpv4(17, "10.1.0.1", "10.1.0.2", 1400), 0x0800);
    // The length on the wire is 1414, the 14-byte Ethernet header plus 1400. Recording it beside
    // the shorter captured length is what marks the record as cut and not as a small frame.
    const auto onTheWire = static_cast<std::uint32_t>(udp.size());
    PcapWriter writer(1);
    // 68 captured bytes less 14 of Ethernet leave 54 of the datagram: the full 20-byte header and
    // 34 bytes of payload, enough for the ports to be shown.
    writer.Add(udp.substr(0, 68), 1071964800, 0, onTheWire);  // cut in the payload
    // 30 less 14 leaves 16 bytes. The source address fills bytes 12 to 15 and is complete, while
    // the destination would start at byte 16, so its column stays empty and the last one says 16
    // of 1400.
    writer.Add(udp.substr(0, 30), 1071964800, 0, onTheWire);  // cut inside the destination
    writer.Write(dir / "cut.pcap");
    ProgramRunResult run = RunHalvern(dir, "--headless --replay cut.pcap");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = Lines(run.out);
    ASSERT_EQ(rows.size(), 2u) << run.out;
    // MakeIpv4's payload counts up from 0, so the ports are 0x0001 and 0x0203.
    EXPECT_NE(rows[0].find("UDP/17\t10.1.0.1\t10.1.0.2\tSrc. Port (1)   Dst. Port (515)"), std::string::npos)
        << rows[0];
    EXPECT_NE(rows[1].find("UDP/17\t10.1.0.1\t\tTruncated (16 of 1400 bytes)"), std::string::npos) << rows[1];
}

TEST(HeadlessCommand, VersionIsTheBuildsProjectVersion)
{
    // The one version: project(... VERSION x.y.z) of the top CMakeLists.txt.
    const std::string cmake = ReadFileBytes(std::filesystem::path(HALVERN_SOURCE_DIR) / "CMakeLists.txt");
    // The search needs this exact text, and the version is then read up to the next blank.
    // Changing the spacing of the project line, or ending it right after the version, breaks this
    // test and not the program.
    const std::string marker = "project(Halvern VERSION ";
    const std::size_t at = cmake.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + marker.size();
    const std::string projectVersion = cmake.substr(from, cmake.find(' ', from) - from);
    // The constant compiled into the program is compared first, then what the program prints, so a
    // failure shows which of the two has drifted.
    EXPECT_EQ(projectVersion, kProgramVersion);

    TempDir dir;
    WriteSettings(dir);
    const ProgramRunResult run = RunProgram(ProgramRun(dir.Path(), dir / "settings.ini", dir.Path()), {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "halvern " + projectVersion + "\n");
}

TEST(HeadlessCommand, BadInputEndsWithOneLineAndItsStatus)
{
    TempDir dir;
    WriteSettings(dir);
    WriteFileBytes(dir / "garbage.pcap", "this is not a capture file");
    // Unlike the garbage file this one is well formed, so the refusal has to come from its link
    // type and not from its structure.
    PcapWriter slip(8);  // a link type that is not read
    slip.Add(MakeIpv4(17, "10.1.0.1", "10.1.0.2", 28), 1071964800);
    slip.Write(dir / "slip.pcap");
    struct Case {
        std::string arguments;
        int status;
        std::string errorPart;
    };
    // Some cases are wrong in two ways and fix which error wins: an unwritable output file is
    // named before the garbage capture is, and the clash of -i with --replay is reported in place
    // of anything about that file. The last two cases lack --headless and so take the window's
    // path.
    const Case cases[] = {
        {"--bogus", 2, "unknown argument '--bogus'"},
        {"--count 3", 2, "--count works only with --headless"},
        {"--headless --count x", 2, "--count needs a positive whole number"},
        {"--headless --replay", 2, "--replay needs a capture file"},
        {"--headless --replay missing.pcap", 2, "missing.pcap"},
        {"--headless --replay garbage.pcap", 2, "garbage.pcap"},
        {"-x", 2, "unknown argument '-x'"},
        {"--headless extra", 2, "unknown argument 'extra'"},
        {"--headless=yes", 2, "unknown argument '--headless=yes'"},
        {"--headless -i", 2, "-i needs an address or interface name"},
        {"--headless --interface", 2, "--interface needs an address or interface name"},
        {"--headless --interface no-such-if0", 2, "no local IPv4 address or interface"},
        {"--headless -i 192.0.2.254", 2, "'192.0.2.254'"},
        {"--headless -i lo --replay garbage.pcap", 2, "--interface and --replay cannot be used together"},
        {"--headless -w", 2, "-w needs a file to write"},
        {"--headless --write -", 2, "--write needs a file name"},
        {"--headless --write missing/x.pcap --replay garbage.pcap", 2, "cannot write capture file missing/x.pcap"},
        {"--headless -c 0", 2, "--count needs a positive whole number"},
        {"--headless --replay slip.pcap", 2, "capture file slip.pcap: link type SLIP is not read"},
        // The window refuses them before it opens.
        {"--replay slip.pcap", 2, "capture file slip.pcap: link type SLIP is not read"},
        {"--replay missing.pcap", 2, "missing.pcap"},
    };
    for (const Case& c : cases) {
        ProgramRunResult run = RunHalvern(dir, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        // Only the last line of standard error is checked, because a warning may come before it,
        // as when running as root.
        std::vector<std::string> lines = Lines(run.err);
        ASSERT_FALSE(lines.empty()) << c.arguments;
        EXPECT_NE(lines.back().find(c.errorPart), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(lines.back().rfind("halvern: ", 0), 0u) << lines.back();
        // Standard output carries rows, so a run that fails must leave it empty for whoever reads
        // it through a pipe.
        EXPECT_TRUE(run.out.empty()) << c.arguments;
    }
    // Help and version are answers, not errors: they go to standard output with status 0.
    ProgramRunResult help = RunHalvern(dir, "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--headless", "-i, --interface ADDRESS|NAME", "-D, --list-interfaces", "-r, --replay FILE",
                               "-w, --write FILE", "-n, --no-resolve", "-c, --count N", "-h, --help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    ProgramRunResult version = RunHalvern(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("halvern ", 0), 0u);
}

TEST(HeadlessCommand, StatsFollowTheRowsOnStandardErrorOrGoToCsvFiles)
{
    TempDir dir;
    WriteSettings(dir);
    PcapWriter writer(101);  // raw IPv4
    // The datagrams are chosen for easy sums: UDP has 28 + 48 = 76 bytes and TCP 40, of 116 in
    // all, which gives 65.5 and 34.5 percent. By datagrams it is 2 of 3 and 1 of 3.
    writer.Add(MakeIpv4(17, "10.1.0.1", "10.1.0.2", 28), 1071964800);
    writer.Add(MakeIpv4(17, "10.1.0.2", "10.1.0.1", 48), 1071964801);
    writer.Add(MakeIpv4(6, "10.1.0.3", "10.1.0.1", 40), 1071964801);
    writer.Write(dir / "f.pcap");

    ProgramRunResult run = RunHalvern(dir, "--headless -n --replay f.pcap --stats");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 3u) << "the rows stay on standard output";
    const std::size_t rates = run.err.find("Rates (10 s buckets");
    // The table is matched as one block, so column widths, rounding and the order of the rows are
    // all part of what is checked.
    const std::size_t protocols = run.err.find("\nProtocols\nProtocol  Datagrams  Datagrams %  Bytes  Bytes %\n"
                                               "UDP/17            2         66.7     76     65.5\n"
                                               "TCP/6             1         33.3     40     34.5\n");
    const std::size_t conversations = run.err.find("\nConversations\n");
    ASSERT_NE(rates, std::string::npos) << run.err;
    ASSERT_NE(protocols, std::string::npos) << run.err;
    EXPECT_LT(rates, protocols);
    ASSERT_NE(conversations, std::string::npos) << run.err;
    // The search starts at the Conversations heading so that an earlier table cannot satisfy it.
    // Both directions share one row: 1 datagram of 28 bytes one way and 1 of 48 the other.
    EXPECT_NE(run.err.find("\n10.1.0.1   10.1.0.2                  1            28                 1            48", conversations),
              std::string::npos)
        << run.err;
    // Three datagrams make two conversations, because the two UDP ones run between the same pair
    // of hosts.
    EXPECT_NE(run.err.find("2 conversations"), std::string::npos) << run.err;

    ProgramRunResult csv = RunHalvern(dir, "--headless -n --replay f.pcap --stats=csv tables");
    ASSERT_EQ(csv.status, 0) << csv.err;
    // With CSV the tables go to the files alone and standard error stays free of them.
    EXPECT_EQ(csv.err.find("Protocols"), std::string::npos) << csv.err;
    EXPECT_EQ(ReadFileBytes(dir / "tables" / "hosts.csv"),
              "Host,Sent datagrams,Sent bytes,Received datagrams,Received bytes\r\n"
              "10.1.0.1,1,28,2,88\r\n10.1.0.2,1,48,1,28\r\n10.1.0.3,1,40,0,0\r\n");
    for (const char* name : {"rates.csv", "protocols.csv", "conversations.csv"})
        EXPECT_TRUE(std::filesystem::exists(dir / "tables" / name)) << name;
    // f.pcap is a file, so no folder can be made below it; a failure to write the tables must
    // reach the exit status.
    EXPECT_EQ(RunHalvern(dir, "--headless -n --replay f.pcap --stats=csv f.pcap/sub").status, 2);
}
