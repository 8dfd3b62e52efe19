// Tests of the Interface and Traffic types pages: their information texts from fixed inputs, and their values.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <arpa/inet.h>

#include "ui/options/CInterfaceDlg.h"
#include "ui/options/COptionDlg.h"
#include "ui/options/CTrafficTypesDlg.h"
#include "resources/OptionResourceIds.h"
#include "ui/options/OptionTexts.h"

namespace {

namespace Id = OptionId;

// Checks the texts shown on the Interface and Traffic types pages and the values these pages take
// in and give back. Small builders supply fixed adapters and addresses, which go straight to the
// text functions or into callables that a page queries for its data. Page values must be set
// before the page is put into a dialog, because creating the dialog fills the controls from them;
// Apply then writes the choice back to the same members.
std::vector<Adapter> TwoAdapters()
{
    Adapter loopback{{0, 0, 0, 0, 0, 0}, "lo", 1, {{"127.0.0.1", "255.0.0.0", 0}}};
    Adapter ethernet{{0x00, 0x0C, 0x29, 0x3A, 0x4B, 0x5C},
                     "eth0",
                     2,
                     {{"192.168.10.20", "255.255.255.0", 1}, {"10.0.0.7", "255.0.0.0", 2}}};
    return {loopback, ethernet};
}

const char* const kEthernetLines = "MAC Address:\t00 - 0C - 29 - 3A - 4B - 5C\r\nAdapter:\t\teth0\r\n";
// Index is the adapter's number and Context the address's own: both of eth0's blocks have index 2,
// with contexts 1 and 2. The leading line end makes the blank line between blocks.
const char* const kFirstBlock = "\r\nIndex:\t\t2\r\nContext:\t\t1\r\nIP Address:\t192.168.10.20\r\nSubNet Mask:\t255.255.255.0\r\n";
const char* const kSecondBlock = "\r\nIndex:\t\t2\r\nContext:\t\t2\r\nIP Address:\t10.0.0.7\r\nSubNet Mask:\t255.0.0.0\r\n";

TEST(AdapterInfoText, ShowsTheAdapterLinesAndEveryBlockUpToTheChosenAddress)
{
    EXPECT_EQ(AdapterInfoText(TwoAdapters(), "192.168.10.20"), std::string(kEthernetLines) + kFirstBlock);
    EXPECT_EQ(AdapterInfoText(TwoAdapters(), "10.0.0.7"), std::string(kEthernetLines) + kFirstBlock + kSecondBlock);
    EXPECT_EQ(AdapterInfoText(TwoAdapters(), "127.0.0.1"),
              "MAC Address:\t00 - 00 - 00 - 00 - 00 - 00\r\nAdapter:\t\tlo\r\n\r\nIndex:\t\t1\r\nContext:\t\t0\r\n"
              "IP Address:\t127.0.0.1\r\nSubNet Mask:\t255.0.0.0\r\n");
    // An address that no adapter holds gives no value at all, which a caller can tell from an
    // empty text. The empty string counts as such an address.
    EXPECT_EQ(AdapterInfoText(TwoAdapters(), "172.16.0.1"), std::nullopt);
    EXPECT_EQ(AdapterInfoText(TwoAdapters(), ""), std::nullopt);
}

TEST(AdapterInfoText, HardwareAddressBytesAreTwoUppercaseDigitsJoinedByDashes)
{
    // A value below 16 keeps its leading zero, and the separator stands only between bytes, so an
    // empty address gives an empty text.
    EXPECT_EQ(HardwareAddressText({0x0a, 0xff, 0x01}), "0A - FF - 01");
    EXPECT_EQ(HardwareAddressText({}), "");
    EXPECT_EQ(HardwareAddressText({0x7}), "07");
}

TEST(WinsockInfoText, ReportsTheBlockWithVendorInfoLastAndNoLineEndAfterIt)
{
    SocketInfo info;
    // Both bytes are equal here, so this field cannot show a swapped order; highVersion can, as
    // 0x0102 read the wrong way round would give 1.2.
    info.version = 0x0202;
    info.highVersion = 0x0102;  // low byte major, high byte minor: 2.1
    info.description = "Linux sockets";
    info.systemStatus = "Linux 6.1.0";
    info.maxSockets = 1024;
    info.maxUdpDg = 65507;
    EXPECT_EQ(WinsockInfoText(info),
              "Version:\t\t2.2\r\nHighest Version:\t2.1\r\nDescription:\tLinux sockets\r\nSystem Status:\tLinux 6.1.0\r\n"
              "Max Sockets:\t1024\r\nMax UDP size:\t65507\r\nVendor Info:\tNot Available");
    // The system status and the socket limit depend on the machine, so only the text before and
    // after them is compared.
    const std::string system = WinsockInfoText(SystemSocketInfo());
    EXPECT_TRUE(system.starts_with("Version:\t\t2.2\r\nHighest Version:\t2.2\r\nDescription:\tLinux sockets\r\n")) << system;
    EXPECT_TRUE(system.ends_with("\r\nMax UDP size:\t65507\r\nVendor Info:\tNot Available")) << system;
}

std::uint32_t Address(const char* dotted)
{
    in_addr address{};
    ::inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

// The position here is the index the page selects and stores. The third entry is named eth0:1,
// while TwoAdapters lists its address under eth0, so the adapter has to be found by address and
// not by name.
std::vector<LocalAddress> ThreeAddresses()
{
    return {{"lo", 1, Address("127.0.0.1"), Address("255.0.0.0")},
            {"eth0", 2, Address("192.168.10.20"), Address("255.255.255.0")},
            {"eth0:1", 2, Address("10.0.0.7"), Address("255.0.0.0")}};
}

// Shows one page in a dialog of its own.
template <typename Page>
void Open(COptionDlg& dialog, Page& page)
{
    // The dialog is created but not shown, which is enough for the page to fill its controls.
    dialog.AddPage(&page, QStringLiteral("Page"));
    dialog.Create();
}

TEST(CInterfaceDlg, ListsTheAddressesSelectsTheIndexAndShowsItsAdapter)
{
    // Each callable returns an optional, so a source can report a failed query separately from an
    // empty list.
    InterfaceSources sources{[] { return std::optional(ThreeAddresses()); }, [] { return std::optional(TwoAdapters()); }};
    CInterfaceDlg page(nullptr, sources);
    page.SelectedIndex = 2;
    COptionDlg dialog;
    Open(dialog, page);
    auto* combo = page.Controls().Get<QComboBox>(Id::kInterfaceAddresses);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "127.0.0.1");
    EXPECT_EQ(combo->itemText(2), "10.0.0.7");
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(page.InfoText(), std::string(kEthernetLines) + kFirstBlock + kSecondBlock);
    // QPlainTextEdit returns its text with LF line ends, so CR LF is replaced in the expected text
    // before comparing.
    EXPECT_EQ(page.Controls().Get<QPlainTextEdit>(Id::kInterfaceInfo)->toPlainText().toStdString(),
              QString::fromStdString(page.InfoText()).replace("\r\n", "\n").toStdString());

    // Choosing another address updates the box at once; Apply stores the choice.
    combo->setCurrentIndex(0);
    EXPECT_TRUE(page.InfoText().find("Adapter:\t\tlo\r\n") != std::string::npos);
    page.OnApply();
    EXPECT_EQ(page.SelectedIndex, 0);
}

TEST(CInterfaceDlg, EmptyAndFailingListsAndAnIndexBeyondTheList)
{
    {
        // No address: one "no interface" item; no adapter list: "no interface adapter".
        InterfaceSources sources{[] { return std::optional(std::vector<LocalAddress>{}); },
                                 [] { return std::optional<std::vector<Adapter>>(); }};
        CInterfaceDlg page(nullptr, sources);
        page.SelectedIndex = 0;
        COptionDlg dialog;
        Open(dialog, page);
        auto* combo = page.Controls().Get<QComboBox>(Id::kInterfaceAddresses);
        ASSERT_EQ(combo->count(), 1);
        EXPECT_EQ(combo->itemText(0), "no interface");
        EXPECT_EQ(page.InfoText(), "no interface adapter");
        // The "no interface" item is a real entry of the box, so index 0 stays selected and is
        // stored even though there is no address.
        page.OnApply();
        EXPECT_EQ(page.SelectedIndex, 0);
    }
    {
        // The address query fails: the box stays empty and the page stores -1. An index beyond the
        // list selects nothing either.
        InterfaceSources sources{[] { return std::optional<std::vector<LocalAddress>>(); },
                                 [] { return std::optional(TwoAdapters()); }};
        CInterfaceDlg page(nullptr, sources);
        // The box has no items, so 7 cannot be selected and Apply replaces it with -1, the combo
        // box's index for no selection.
        page.SelectedIndex = 7;
        COptionDlg dialog;
        Open(dialog, page);
        EXPECT_EQ(page.Controls().Get<QComboBox>(Id::kInterfaceAddresses)->count(), 0);
        EXPECT_EQ(page.InfoText(), "");
        page.OnApply();
        EXPECT_EQ(page.SelectedIndex, -1);
    }
    {
        InterfaceSources sources{[] { return std::optional(ThreeAddresses()); }, [] { return std::optional(TwoAdapters()); }};
        CInterfaceDlg page(nullptr, sources);
        // Three addresses have the indexes 0 to 2, so 3 is the first value past the end.
        page.SelectedIndex = 3;
        COptionDlg dialog;
        Open(dialog, page);
        EXPECT_EQ(page.Controls().Get<QComboBox>(Id::kInterfaceAddresses)->currentIndex(), -1);
        page.OnApply();
        EXPECT_EQ(page.SelectedIndex, -1);
    }
}

// One row ties a button to the two values it stands for; the test uses it to open a page and again
// to check what Apply stored.
struct TrafficCase {
    int button;
    std::uint32_t receiveMode;
    std::int32_t socketProtocol;
};

TEST(CTrafficTypesDlg, EachButtonStandsForItsPairBothWays)
{
    // The rows differ from each other in both values, so a mixed-up button shows in either of
    // them.
    const TrafficCase cases[] = {{Id::kTrafficAll, 0x98000001, 0},
                                 {Id::kTrafficIgmp, 0x98000003, 2},
                                 {Id::kTrafficMulticast, 0x98000002, 17}};
    for (const TrafficCase& c : cases) {
        // Opening with the pair checks its button and only it.
        CTrafficTypesDlg page(nullptr, [] { return SocketInfo{0x0202, 0x0202, "d", "s", 1, 2}; });
        page.ReceiveMode = c.receiveMode;
        page.SocketProtocol = c.socketProtocol;
        COptionDlg dialog;
        Open(dialog, page);
        // Goes through the three buttons again, so a second checked button fails as well as a
        // missing one.
        for (const TrafficCase& other : cases)
            EXPECT_EQ(page.Controls().Get<QRadioButton>(other.button)->isChecked(), other.button == c.button);
        // The two limits are given as 1 and 2, so exchanged fields would show in the text.
        EXPECT_EQ(page.Controls().Get<QPlainTextEdit>(Id::kTrafficInfo)->toPlainText(),
                  "Version:\t\t2.2\nHighest Version:\t2.2\nDescription:\td\nSystem Status:\ts\nMax Sockets:\t1\n"
                  "Max UDP size:\t2\nVendor Info:\tNot Available");

        // Choosing the button on a page opened with another pair stores its pair on Apply.
        CTrafficTypesDlg chooser(nullptr, [] { return SocketInfo{}; });
        chooser.ReceiveMode = 0;  // no row: nothing checked, Apply keeps the pair
        chooser.SocketProtocol = 99;
        COptionDlg second;
        Open(second, chooser);
        chooser.OnApply();
        EXPECT_EQ(chooser.ReceiveMode, 0u);
        EXPECT_EQ(chooser.SocketProtocol, 99);
        // The first Apply left 0 and 99 in place, so the pair found after the second one must come
        // from this click.
        chooser.Controls().Get<QRadioButton>(c.button)->click();
        chooser.OnApply();
        EXPECT_EQ(chooser.ReceiveMode, c.receiveMode);
        EXPECT_EQ(chooser.SocketProtocol, c.socketProtocol);
    }
}

}  // namespace
