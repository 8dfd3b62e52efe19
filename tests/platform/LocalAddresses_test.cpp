// The address list's order (real networks first, then down interfaces, loopback last) and finding an address or name in it.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>

#include "platform/LocalAddresses.h"
#include "tests/support/NetnsTest.h"

namespace {

// Checks the order of the local address list and the lookup in it, first on lists built by hand
// and then on one read from the kernel. Entry makes the hand-built addresses, and Names reduces a
// list to interface names so that orders can be compared. The last test reads the list inside a
// network namespace, so its result does not depend on the host's interfaces.
LocalAddress Entry(const char* name, const char* dotted, bool up, bool loopback)
{
    LocalAddress local;
    local.interfaceName = name;
    local.interfaceIndex = 1;
    in_addr parsed{};
    ::inet_pton(AF_INET, dotted, &parsed);
    // Stored in network byte order, just as inet_pton writes it.
    local.address = parsed.s_addr;
    local.up = up;
    local.loopback = loopback;
    return local;
}

std::vector<std::string> Names(const std::vector<LocalAddress>& list)
{
    std::vector<std::string> names;
    for (const LocalAddress& local : list)
        names.push_back(local.interfaceName);
    return names;
}

}  // namespace

TEST(LocalAddresses, UpInterfacesFirstThenDownOnesLoopbackLastEachInKernelOrder)
{
    struct Case {
        std::vector<LocalAddress> kernel;
        std::vector<std::string> ordered;
    };
    // In the second case wlan0 and br0 are up, eth0 and eth0:1 are down, and lo and lo:2 are
    // loopback. Each pair keeps its order from the input, so an unstable sort could fail here.
    const Case cases[] = {
        // The usual machine: the kernel lists lo first.
        {{Entry("lo", "127.0.0.1", true, true), Entry("eth0", "192.0.2.5", true, false)}, {"eth0", "lo"}},
        {{Entry("lo", "127.0.0.1", true, true), Entry("eth0", "192.0.2.5", false, false),
          Entry("wlan0", "198.51.100.7", true, false), Entry("eth0:1", "192.0.2.6", false, false),
          Entry("br0", "203.0.113.1", true, false), Entry("lo:2", "127.0.0.2", true, true)},
         {"wlan0", "br0", "eth0", "eth0:1", "lo", "lo:2"}},
        // A loopback interface that is down still goes last.
        {{Entry("lo", "127.0.0.1", false, true), Entry("veth0", "10.0.0.1", false, false)}, {"veth0", "lo"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // A copy, since the list is ordered in place and the cases are const.
        std::vector<LocalAddress> list = c.kernel;
        OrderLocalAddresses(list);
        EXPECT_EQ(Names(list), c.ordered);
    }
}

TEST(LocalAddresses, FindsAnAddressOrTheFirstAddressOfAnInterface)
{
    const std::vector<LocalAddress> list = {Entry("eth0", "192.0.2.5", true, false),
                                            Entry("eth0:1", "192.0.2.6", true, false),
                                            Entry("wlan0", "198.51.100.7", true, false),
                                            Entry("lo", "127.0.0.1", true, true)};
    // Names must match in full: "eth" and "wlan0:" find nothing, although each is close to an
    // entry. Empty braces mean no index.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"192.0.2.6", 1}, {"127.0.0.1", 3}, {"eth0", 0},      {"eth0:1", 1},    {"wlan0", 2},
        {"lo", 3},        {"10.9.9.9", {}}, {"eth", {}},      {"wlan0:", {}},   {"", {}},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(FindLocalAddress(list, text), index) << text;
}

class LocalAddressesNetns : public NetnsTest {};

// In a namespace of its own: lo (the kernel lists it first), the veth pair's up end, and a second
// veth pair left down with an address.
TEST_F(LocalAddressesNetns, TheVethAddressComesFirstTheDownOneNextLoopbackLast)
{
    std::vector<LocalAddress> list;
    // Carries a failure out of the lambda, because a fatal assertion inside it would return from
    // the lambda only and not from the test.
    std::string setup;
    Ns().Run(Netns::Side::A, [&] {
        // Neither end is brought up, and only hvdown0 gets an address.
        if (std::system("ip link add hvdown0 type veth peer name hvdown1 && ip addr add 10.214.0.1/24 dev hvdown0") != 0)
            setup = "cannot add the interface that stays down";
        list = LocalIPv4Addresses();
    });
    ASSERT_TRUE(setup.empty()) << setup;
    // hvdown1 has no address and so no entry, which leaves three. The assertion also guards the
    // indexing below.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].interfaceName, Ns().InterfaceName(Netns::Side::A));
    EXPECT_EQ(list[0].address, Ns().AddressValue(Netns::Side::A));
    EXPECT_TRUE(list[0].up);
    EXPECT_EQ(list[1].interfaceName, "hvdown0");
    EXPECT_FALSE(list[1].up);
    EXPECT_EQ(list[2].interfaceName, "lo");
    EXPECT_TRUE(list[2].loopback);
    EXPECT_EQ(DottedAddress(list[2].address), "127.0.0.1");
}
