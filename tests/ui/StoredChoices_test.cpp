// Tests of the choices kept between starts: the capture's interface and traffic types, the column widths.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "settings/CSettingsStore.h"
#include "tests/support/TempDir.h"
#include "ui/main/StoredChoices.h"

namespace {

// Only the address is filled in; inet_addr returns it in network byte order.
LocalAddress Address(const char* dotted)
{
    LocalAddress address;
    address.address = ::inet_addr(dotted);
    return address;
}

}  // namespace

TEST(StoredChoices, TheInterfaceIsFoundByItsAddressWhereverTheListPutsItNow)
{
    TempDir dir;
    const CSettingsStore store((dir / "settings.ini").string());
    CaptureParameters chosen;
    chosen.interfaceIndex = 1;
    chosen.receiveMode = 0x98000003u;
    chosen.socketProtocol = 2;
    // Index 1 means the second address of this list. The store gets the address itself, since an
    // index would point elsewhere once the list is in another order.
    SaveCaptureChoices(chosen, {Address("192.0.2.1"), Address("198.51.100.7")}, store);
    EXPECT_EQ(store.GetString(SettingKey::kCaptureInterface), "198.51.100.7");

    CaptureParameters next;
    LoadCaptureChoices(next, {Address("198.51.100.7"), Address("192.0.2.1")}, store, false);
    EXPECT_EQ(next.interfaceIndex, 0) << "the address moved to the front";
    EXPECT_EQ(next.receiveMode, 0x98000003u);
    EXPECT_EQ(next.socketProtocol, 2);

    // --interface keeps its own choice; an address no longer there keeps the default.
    CaptureParameters given;
    given.interfaceIndex = 1;
    // With true as the last argument the index stays at 1, although the stored address is found at
    // 0.
    LoadCaptureChoices(given, {Address("198.51.100.7"), Address("192.0.2.1")}, store, true);
    EXPECT_EQ(given.interfaceIndex, 1);
    CaptureParameters gone;
    LoadCaptureChoices(gone, {Address("192.0.2.1")}, store, false);
    EXPECT_EQ(gone.interfaceIndex, 0);

    // Texts that are no numbers leave the defaults.
    store.SetString(SettingKey::kReceiveMode, "all");
    // The whole text has to be a number: "2x" gives the default 0, not the 2 it starts with.
    store.SetString(SettingKey::kSocketProtocol, "2x");
    CaptureParameters garbled;
    LoadCaptureChoices(garbled, {}, store, false);
    EXPECT_EQ(garbled.receiveMode, CaptureParameters{}.receiveMode);
    EXPECT_EQ(garbled.socketProtocol, 0);
}

// The second argument is the number of columns, and the list must have just as many entries. One
// empty, zero, negative, non-numeric or too large entry drops the whole list, so the result is
// either complete or empty and no column gets a width meant for another.
TEST(StoredChoices, ColumnWidthsRoundTripAndAnythingElseIsIgnored)
{
    EXPECT_EQ(ColumnWidthsText({50, 120, 7}), "50,120,7");
    EXPECT_EQ(ParseColumnWidths("50,120,7", 3), (std::vector<int>{50, 120, 7}));
    for (const char* bad : {"", "50,120", "50,120,7,8", "50,,7", "50,0,7", "50,-1,7", "50,x,7", "50,120,7,", "1,2,100001"})
        EXPECT_TRUE(ParseColumnWidths(bad, 3).empty()) << bad;
}
