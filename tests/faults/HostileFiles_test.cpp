// Rule files, DNS file, catalogue and log with NUL bytes, lines of megabytes, hundreds of thousands of entries, or a FIFO in their place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "protocols/CProtocolCatalog.h"
#include "packet/FileAppend.h"
#include "packet/FilterRules.h"
#include "packet/DnsFile.h"
#include "packet/PacketLogWriter.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kHeader = "// Filter Rules\r\n// Check 'Source IP'\r\n\r\n";

std::string Address(std::size_t i)
{
    return "10." + std::to_string(i >> 16 & 0xff) + "." + std::to_string(i >> 8 & 0xff) + "." + std::to_string(i & 0xff);
}

// Seconds that work takes, once.
double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ten times the entries must not cost anywhere near a hundred times the time (quadratic). Linear
// work whose data outgrow the processor caches reaches about 45 times here, hence the bound. The
// two sizes run in turn, seven rounds, and the best of each counts: a slow spell of a busy machine
// falls on both sides instead of on one.
void ExpectLinearish(const char* what, const std::function<void()>& base, const std::function<void()>& tenfold)
{
    double bestBase = 1e9;
    double bestTenfold = 1e9;
    for (int round = 0; round < 7; ++round) {
        bestBase = std::min(bestBase, Seconds(base));
        bestTenfold = std::min(bestTenfold, Seconds(tenfold));
    }
    const double ratio = bestTenfold / std::max(bestBase, 1e-6);
    std::printf("%s: %.4f s for n, %.4f s for 10n, ratio %.1f\n", what, bestBase, bestTenfold, ratio);
    EXPECT_LT(ratio, 60.0) << what;
}

}  // namespace

TEST(HostileRuleFile, NulBytesBelongToTheLineAndAFiveMegabyteLineIsReadWhole)
{
    TempDir dir;
    const std::string nulValue("10.0\0.0.1", 9);
    const std::string longValue(5'000'000, 'z');
    WriteFileBytes(dir / "src_ip.txt", kHeader + nulValue + "\r\n" + longValue + "\n" + "10.0.0.7\r\r\n" +
                                           std::string("\0\0", 2) + "\r\n");
    const RuleValues rule = ReadRuleValues((dir / "src_ip.txt").string());
    ASSERT_TRUE(rule.opened);
    ASSERT_EQ(rule.values.size(), 4u);
    EXPECT_EQ(rule.values[0], nulValue);
    EXPECT_EQ(rule.values[1].size(), longValue.size());
    EXPECT_EQ(rule.values[1], longValue);
    EXPECT_EQ(rule.values[3], std::string("\0\0", 2));
    EXPECT_TRUE(PassesFieldRule(rule, nulValue));
    EXPECT_FALSE(PassesFieldRule(rule, "10.0")) << "the text before a NUL is not the line";
    EXPECT_TRUE(PassesFieldRule(rule, longValue));
    EXPECT_FALSE(PassesFieldRule(rule, "10.0.0.8"));
}

TEST(HostileRuleFile, HundredsOfThousandsOfValuesCostLinearTime)
{
    TempDir dir;
    auto build = [&](std::size_t n, const std::string& name) {
        std::string text = kHeader;
        for (std::size_t i = 0; i < n; ++i)
            text += Address(i) + "\r\n";
        WriteFileBytes(dir / name, text);
        return (dir / name).string();
    };
    const std::string small = build(20'000, "small.txt");
    const std::string large = build(200'000, "large.txt");
    const RuleValues all = ReadTextRuleValues(build(500'000, "all.txt"));
    ASSERT_EQ(all.values.size(), 500'000u);
    EXPECT_TRUE(PassesFieldRule(all, Address(499'999)));
    EXPECT_FALSE(PassesFieldRule(all, "11.0.0.1"));
    // A text rule of many values over a datagram that holds none of them.
    const std::string datagram(1500, '\x01');
    EXPECT_FALSE(PassesTextRule(all, datagram));

    ExpectLinearish("rule file read", [&] { (void)ReadRuleValues(small); },
                    [&] { (void)ReadRuleValues(large); });
    // The text rule's search is built once per read of the file: in about linear time too.
    ExpectLinearish("text rule read and search built", [&] { (void)ReadTextRuleValues(small); },
                    [&] { (void)ReadTextRuleValues(large); });
}

TEST(HostileDnsFile, LongLinesNulBytesAndManyRecords)
{
    TempDir dir;
    const std::string path = (dir / "FileDNS.txt").string();
    std::string text;
    text += std::string(5'000'000, 'q') + "\r\r\n";                // a 5 MB line without a TAB
    text += "10.0.0.1\t" + std::string(5'000'000, 'a') + "\r\r\n";  // a name far too long: passed over
    text += std::string("10.0.0.1\tbad\0name\r\r\n", 20);            // a NUL makes the name invalid
    text += std::string("10.0.0.2\0\tnul.example\r\r\n", 24);         // the address "10.0.0.2\0" is another one
    text += "10.0.0.1\tgood.example\r\r\n";
    WriteFileBytes(path, text);
    EXPECT_EQ(LookupDnsFile(path, "10.0.0.1"), "good.example");
    EXPECT_EQ(LookupDnsFile(path, "10.0.0.2"), "");

    auto build = [&](std::size_t n, const std::string& name) {
        std::string records;
        for (std::size_t i = 0; i < n; ++i)
            records += Address(i) + "\thost" + std::to_string(i) + ".example\r\r\n";
        WriteFileBytes(dir / name, records);
        return (dir / name).string();
    };
    const std::string small = build(30'000, "small.txt");
    const std::string large = build(300'000, "large.txt");
    EXPECT_EQ(LookupDnsFile(large, Address(299'999)), "host299999.example");
    ExpectLinearish("DNS file lookup of the last record", [&] { (void)LookupDnsFile(small, Address(29'999)); },
                    [&] { (void)LookupDnsFile(large, Address(299'999)); });
}

TEST(HostileCatalogue, ManySectionsLongLinesAndNulBytes)
{
    TempDir dir;
    auto build = [&](std::size_t n, const std::string& name) {
        std::string text = std::string(5'000'000, '#') + "\r\n" + std::string("\0\0[junk\0]\r\n", 11);
        for (std::size_t i = 0; i < n; ++i)
            text += "[x" + std::to_string(i) + "]\r\nName=N" + std::to_string(i) + "\r\n";
        text += "[17]\r\nName=UDP\r\nDescription=" + std::string(5'000'000, 'd') + "\r\n" + std::string("DLL=a\0b.so\r\n", 12);
        WriteFileBytes(dir / name, text);
        return (dir / name).string();
    };
    const std::string small = build(20'000, "small.txt");
    const std::string large = build(200'000, "large.txt");
    const CProtocolCatalog catalog(large);
    EXPECT_EQ(catalog.GetName(17), "UDP");
    EXPECT_EQ(catalog.GetName(18), "");
    EXPECT_LT(catalog.GetDescription(17).size(), 4095u) << "a profile read keeps to its buffer";
    EXPECT_EQ(catalog.GetDll(17), "a") << "the text ends at its first NUL byte";
    ExpectLinearish("catalogue read", [&] { (void)CProtocolCatalog(small).GetName(17); },
                    [&] { (void)CProtocolCatalog(large).GetName(17); });
}

TEST(HostileFiles, AFifoInPlaceOfAFileIsNeverWaitedFor)
{
    TempDir dir;
    struct IgnoredPipeSignal {
        IgnoredPipeSignal() : previous(std::signal(SIGPIPE, SIG_IGN)) {}
        ~IgnoredPipeSignal() { std::signal(SIGPIPE, previous); }
        void (*previous)(int);
    } ignored;  // a write into a FIFO whose reader left must fail, not end the test program
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Everything that reads or writes the data files, on a thread: opening a FIFO that has no
    // other end would block it for good.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    RuleValues rule;
    std::string dnsName = "unset";
    std::string catalogueName = "unset";
    bool appended = true;
    bool logged = true;
    std::uint64_t logFailures = 0;
    std::thread worker([&] {
        rule = ReadRuleValues(fifo);
        dnsName = LookupDnsFile(fifo, "10.0.0.1");
        catalogueName = CProtocolCatalog(fifo).GetName(6);
        appended = AppendToFile(fifo, "x");
        PacketLogWriter log;
        logged = log.Write(fifo, LogRecordFields{"t", "TCP/6", "10.0.0.1", "10.0.0.2", ""}, std::string(20, '\0'));
        logFailures = log.FailedWrites();
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock lock(mutex);
        inTime = finished.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    }
    // Unblock a stuck worker so the test can end: each time the FIFO briefly gets another end, a
    // blocked open returns, and the close then ends a blocked read (a blocked write fails, EPIPE).
    std::unique_lock lock(mutex);
    while (!done) {
        lock.unlock();
        const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (other >= 0)
            ::close(other);
        lock.lock();
        finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
    }
    lock.unlock();
    worker.join();
    ASSERT_TRUE(inTime) << "a FIFO held a reader or writer up";
    EXPECT_FALSE(rule.opened) << "a FIFO is no rule file";
    EXPECT_EQ(dnsName, "");
    EXPECT_EQ(catalogueName, "");
    EXPECT_FALSE(appended);
    EXPECT_FALSE(logged);
    EXPECT_EQ(logFailures, 1u);
}
