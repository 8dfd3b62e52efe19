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

// How the cost grows with the number of entries is measured in bench/file_scale_bench.cpp.
TEST(HostileRuleFile, HundredsOfThousandsOfValuesAreAllKept)
{
    TempDir dir;
    std::string text = kHeader;
    for (std::size_t i = 0; i < 500'000; ++i)
        text += Address(i) + "\r\n";
    WriteFileBytes(dir / "all.txt", text);
    const RuleValues all = ReadTextRuleValues((dir / "all.txt").string());
    ASSERT_EQ(all.values.size(), 500'000u);
    EXPECT_TRUE(PassesFieldRule(all, Address(499'999)));
    EXPECT_FALSE(PassesFieldRule(all, "11.0.0.1"));
    // A text rule of many values over a datagram that holds none of them.
    const std::string datagram(1500, '\x01');
    EXPECT_FALSE(PassesTextRule(all, datagram));
    EXPECT_TRUE(PassesTextRule(all, std::string(700, '\x01') + Address(123'456) + std::string(700, '\x01')));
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
    const std::string large = build(300'000, "large.txt");
    EXPECT_EQ(LookupDnsFile(large, Address(299'999)), "host299999.example");
    EXPECT_EQ(LookupDnsFile(large, Address(150'000)), "host150000.example");
    EXPECT_EQ(LookupDnsFile(large, "10.9.0.0"), "");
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
    const CProtocolCatalog catalog(build(200'000, "large.txt"));
    EXPECT_EQ(catalog.GetName(17), "UDP");
    EXPECT_EQ(catalog.GetName(18), "");
    EXPECT_LT(catalog.GetDescription(17).size(), 4095u) << "a profile read keeps to its buffer";
    EXPECT_EQ(catalog.GetDll(17), "a") << "the text ends at its first NUL byte";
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
