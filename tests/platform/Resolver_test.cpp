// Tests of the host-name check and of SystemResolver against a DNS server on loopback in a private namespace.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "tests/support/DnsServerNamespace.h"
#include "tests/support/ParamName.h"
#include "platform/Resolver.h"

namespace {

// Checks which strings pass as host names, that a protocol number yields its database entry, and
// that reverse and forward lookups give what a DNS server was told to serve. Address and Dotted
// convert between dotted text and the network-order 32-bit value that the resolver takes and
// returns. The lookups run inside a callback that joins its answers into one string, which the
// test compares only after the server run reports success.
std::uint32_t Address(const char* dotted)
{
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

std::string Dotted(std::uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr value{};
    value.s_addr = address;
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

struct HostNameCase {
    std::string name;
    bool valid;
};

class HostNameTest : public ::testing::TestWithParam<HostNameCase> {};

TEST_P(HostNameTest, AcceptsOnlyLettersDigitsDashUnderscoreAndDots)
{
    EXPECT_EQ(IsValidHostName(GetParam().name), GetParam().valid) << GetParam().name;
}

// The names of 253 and 254 letters mark the longest accepted length. The name with a zero byte
// needs its explicit length of 5: built from the bare literal it would end at "nul", which is a
// valid name.
INSTANTIATE_TEST_SUITE_P(
    Names, HostNameTest,
    ::testing::Values(HostNameCase{"host5", true}, HostNameCase{"mail-1.example.org", true},
                      HostNameCase{"_srv.Example.COM", true}, HostNameCase{std::string(253, 'a'), true},
                      HostNameCase{std::string(254, 'a'), false}, HostNameCase{"", false},
                      HostNameCase{"bad\tname", false}, HostNameCase{"bad\nname", false},
                      HostNameCase{"bad\rname", false}, HostNameCase{"two words", false},
                      HostNameCase{"x;rm -rf", false}, HostNameCase{"$(id)", false},
                      HostNameCase{"<b>bold</b>", false}, HostNameCase{"caf\xc3\xa9", false},
                      HostNameCase{std::string("nul\0x", 5), false}),
    [](const ::testing::TestParamInfo<HostNameCase>& tested) { return ParamName(tested.index, tested.param.name); });

TEST(SystemResolverTest, ProtocolDatabaseGivesNameAndNumber)
{
    SystemResolver resolver;
    // Relies on the machine's protocol database listing 6 as "tcp" and having no entry for 200.
    const std::optional<ProtocolDbEntry> tcp = resolver.ProtocolByNumber(6);
    ASSERT_TRUE(tcp.has_value());
    EXPECT_EQ(tcp->name, "tcp");
    EXPECT_EQ(tcp->number, 6);
    EXPECT_FALSE(resolver.ProtocolByNumber(200).has_value());
}

class SystemResolverDnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a run without the needed rights is
        // not reported as a failure.
        if (MaySkipNamespaceTests())
            GTEST_SKIP() << "needs root for network namespaces";
    }
};

TEST_F(SystemResolverDnsTest, LooksUpNamesAtTheLoopbackServer)
{
    const DnsServerRun run = RunWithDnsServer(
        {"--ptr-record=7.8.9.10.in-addr.arpa,host-ten.example", "--host-record=fwd.example,10.20.30.40"}, [] {
            SystemResolver resolver;
            std::string out;
            out += resolver.ReverseLookup(Address("10.9.8.7")).value_or("<none>") + "\n";
            out += resolver.ReverseLookup(Address("10.9.8.99")).value_or("<none>") + "\n";
            const std::optional<std::uint32_t> forward = resolver.ForwardLookup("fwd.example");
            out += (forward ? Dotted(*forward) : std::string("<none>")) + "\n";
            out += (resolver.ForwardLookup("missing.example") ? "found" : "<none>");
            return out;
        });
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.output, "host-ten.example\n<none>\n10.20.30.40\n<none>");
}

}  // namespace
