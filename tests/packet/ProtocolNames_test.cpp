// Tests of the protocol column text: built-in table, catalogue name, system protocol database.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/FakeProtocolStage.h"
#include "tests/support/FakeResolver.h"
#include "tests/support/ParamName.h"
#include "packet/ProtocolNames.h"

namespace {

// Checks how ProtocolColumnText builds its name/number text. With the option on, the system
// database is asked first; if it has no entry, or the option is off, the catalogue name counts,
// then the built-in table, and a number without a name reads unknown. Fakes take the place of
// database and catalogue, and the resolver's call counter shows whether the database was asked at
// all.
struct TableCase {
    int number;
    const char* text;
};

class ProtocolTableTest : public ::testing::TestWithParam<TableCase> {};

// A resolver is passed although the option is off, so the zero call count shows that the flag, not
// a null pointer, keeps the database out.
TEST_P(ProtocolTableTest, BuiltInTableWithoutCatalogueOrDatabase)
{
    FakeResolver resolver;
    EXPECT_EQ(ProtocolColumnText(GetParam().number, false, &resolver, nullptr), GetParam().text);
    EXPECT_EQ(resolver.protocolCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Numbers, ProtocolTableTest,
                         ::testing::Values(TableCase{0, "Reserved/0"}, TableCase{1, "ICMP/1"}, TableCase{6, "TCP/6"},
                                           TableCase{17, "UDP/17"}, TableCase{39, "TP++/39"},
                                           TableCase{54, "NHRP/54"}, TableCase{55, "unknown/55"},
                                           TableCase{58, "unknown/58"}, TableCase{60, "unknown/60"},
                                           TableCase{61, "Any internal protocol/61"}, TableCase{93, "AX.25/93"},
                                           TableCase{114, "any 0-hop/114"}, TableCase{118, "ST/118"},
                                           TableCase{133, "Fibre Channel/133"}, TableCase{134, "unknown/134"},
                                           TableCase{255, "unknown/255"}),
                         [](const ::testing::TestParamInfo<TableCase>& tested) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique, while texts such as TP++/39 hold
                             // other characters.
                             return ParamName(tested.index, tested.param.text);
                         });

TEST(ProtocolNameTableTest, HoldsTheFullListInOrder)
{
    // Spot checks across the whole table plus the positions where names repeat.
    const std::map<int, std::string> expected = {
        {5, "ST"},          {10, "BBN-RCC-MON"},       {34, "3PC"},       {50, "SIPP-ESP"},
        {63, "any local network"}, {68, "Any distributed system"}, {90, "Sprite-RPC"},
        {99, "Any encryption scheme"}, {107, "Active Networks"}, {110, "Compaq Peer Protocol"},
        {118, "ST"},        {132, "SCTP"},
    };
    // An entry lost or added shifts the later ones, so names spread over the table reveal it.
    for (const auto& [number, name] : expected)
        EXPECT_EQ(ProtocolNameTable[static_cast<std::size_t>(number)], name) << number;
    int unknown = 0;
    for (const char* name : ProtocolNameTable)
        unknown += std::string(name) == "unknown";
    EXPECT_EQ(unknown, 6);
}

TEST(ProtocolColumnTest, CatalogueNameWinsOverTable)
{
    FakeProtocolStage stage;
    stage.catalogNames[6] = "Web traffic";
    stage.catalogNames[200] = "Private";
    EXPECT_EQ(ProtocolColumnText(6, false, nullptr, &stage), "Web traffic/6");
    EXPECT_EQ(ProtocolColumnText(200, false, nullptr, &stage), "Private/200");
    // 17 has no catalogue name here, so the table answers.
    EXPECT_EQ(ProtocolColumnText(17, false, nullptr, &stage), "UDP/17");
}

TEST(ProtocolColumnTest, SystemDatabaseFirstOnlyWithTheOptionOn)
{
    FakeResolver resolver;
    resolver.AddProtocol(6, "tcp", 6);
    resolver.AddProtocol(250, "odd", 70000);  // the stated number is taken as signed 16-bit
    FakeProtocolStage stage;
    stage.catalogNames[6] = "Web traffic";
    stage.catalogNames[17] = "Datagrams";

    EXPECT_EQ(ProtocolColumnText(6, true, &resolver, &stage), "tcp/6");
    // 70000 - 65536 = 4464, still below 32768 and so positive. The column shows this stated
    // number, not the 250 that was looked up.
    EXPECT_EQ(ProtocolColumnText(250, true, &resolver, &stage), "odd/4464");
    EXPECT_EQ(ProtocolColumnText(17, true, &resolver, &stage), "Datagrams/17");
    EXPECT_EQ(ProtocolColumnText(2, true, &resolver, &stage), "IGMP/2");
    // Hits and misses alike cost one call: 6 and 250 are found, while 17 and 2 are not and fall
    // through to catalogue and table.
    EXPECT_EQ(resolver.protocolCalls, 4);

    EXPECT_EQ(ProtocolColumnText(6, false, &resolver, &stage), "Web traffic/6");
    EXPECT_EQ(resolver.protocolCalls, 4);
}

}  // namespace
