// The options dialog's and its pages' templates: controls in tab order, positions in dialog units.
#include "resources/OptionDialogTemplates.h"

#include "resources/OptionResourceIds.h"

namespace {

namespace Id = OptionId;
using K = ControlKind;
namespace S = ControlStyle;

// Width and height equal those of the kPageFrame control in OptionsDialog (273 by 173), so a page
// fills that frame exactly. Change both places together.
constexpr int kPageWidth = 273;
constexpr int kPageHeight = 173;
const char* const kFont = "MS Sans Serif";

// Wraps a page's controls with what the six pages share: size, font, an empty caption and no menu
// bar. Page positions count from the page's own corner, not from the dialog's.
DialogTemplate Page(int id, std::vector<ControlTemplate> controls)
{
    return {id, kPageWidth, kPageHeight, kFont, 8, "", 0, std::move(controls)};
}

// The outer window: the tree on the left, the banner and the page frame on the right, the buttons
// below. A margin of 7 units runs around it: the frame ends at 97 + 273 = 370 of 377, the buttons
// at 207 + 14 = 221 of 228.
DialogTemplate OptionsDialog()
{
    return {Id::kOptionsDialog, 377, 228, kFont, 8, "Options ...", 0,
            {{Id::kPageTree, 7, 7, 83, 193, K::Tree, "", S::kNone},
             {Id::kBanner, 97, 7, 273, 13, K::Custom, "", S::kStaticEdge},
             {Id::kPageFrame, 97, 27, 273, 173, K::EtchedFrame, "", S::kNone},
             {Id::kOk, 173, 207, 50, 14, K::DefaultButton, "OK", S::kNone},
             {Id::kApply, 230, 207, 50, 14, K::PushButton, "Apply", S::kNone},
             {Id::kCancel, 287, 207, 50, 14, K::PushButton, "Cancel", S::kNone}}};
}

// The file name box is read-only, so its text can only be set by code, not typed. The labels and
// the group box have kNoId and cannot be told apart by id.
DialogTemplate DnsPage()
{
    return Page(Id::kDnsPage,
                {{Id::kDnsResolve, 7, 16, 249, 10, K::CheckBox,
                  "If checked the program will try to resolve the source and the destination IP", S::kWrap},
                 {Id::kNoId, 7, 33, 259, 45, K::GroupBox, "Save DNS", S::kNone},
                 {Id::kDnsCaching, 19, 44, 132, 10, K::CheckBox, "DNS Caching (higly reccomanded)", S::kNone},
                 {Id::kNoId, 13, 61, 36, 11, K::Text, "DNS file:", S::kRight},
                 {Id::kDnsFile, 54, 60, 195, 12, K::Edit, "", S::kReadOnly},
                 {Id::kDnsBrowse, 256, 60, 6, 6, K::PushButton, "", S::kStaticEdge}});
}

// Six rows, one for each criterion, start 19 units apart, from y 7 to y 102. Each has a label, a
// list and a narrow button at x 259, just right of the list's end at 70 + 188 = 258.
DialogTemplate FilterPage()
{
    // kFilterEditor starts hidden and covers the same area as the six lists: from y 7 it is 139
    // high and ends at 146, where the text list ends too (102 + 44). Moving or resizing a list
    // means adjusting the editor as well. Add and Delete start disabled, Remove All does not.
    return Page(Id::kFilterPage,
                {{Id::kNoId, 7, 7, 56, 12, K::Text, "Source IP :", S::kRight},
                 {Id::kFilterSourceIp, 70, 7, 188, 12, K::List, "", S::kStaticEdge},
                 {Id::kFilterSourceIpDrop, 259, 7, 7, 13, K::PushButton, "", S::kNone},
                 {Id::kNoId, 7, 26, 56, 12, K::Text, "Source port :", S::kRight},
                 {Id::kFilterSourcePort, 70, 26, 188, 12, K::List, "", S::kStaticEdge},
                 {Id::kFilterSourcePortDrop, 259, 26, 7, 13, K::PushButton, "", S::kNone},
                 {Id::kNoId, 7, 45, 56, 12, K::Text, "Destination IP :", S::kRight},
                 {Id::kFilterDestinationIp, 70, 45, 188, 12, K::List, "", S::kStaticEdge},
                 {Id::kFilterDestinationIpDrop, 259, 45, 7, 13, K::PushButton, "", S::kNone},
                 {Id::kNoId, 7, 64, 56, 12, K::Text, "Destination port :", S::kRight},
                 {Id::kFilterDestinationPort, 70, 64, 188, 12, K::List, "", S::kStaticEdge},
                 {Id::kFilterDestinationPortDrop, 259, 64, 7, 13, K::PushButton, "", S::kNone},
                 {Id::kNoId, 7, 83, 56, 12, K::Text, "Protocol :", S::kRight},
                 {Id::kFilterProtocol, 70, 83, 188, 12, K::List, "", S::kStaticEdge},
                 {Id::kFilterProtocolDrop, 259, 83, 7, 13, K::PushButton, "", S::kNone},
                 {Id::kNoId, 7, 102, 56, 12, K::Text, "Text :", S::kRight},
                 {Id::kFilterText, 70, 102, 188, 44, K::List, "", S::kStaticEdge},
                 {Id::kFilterTextDrop, 259, 102, 7, 13, K::PushButton, "", S::kNone},
                 {Id::kFilterEditor, 70, 7, 188, 139, K::List, "", S::kStaticEdge | S::kHidden},
                 {Id::kFilterAdd, 103, 153, 46, 13, K::PushButton, "&Add", S::kDisabled},
                 {Id::kFilterDelete, 156, 153, 45, 13, K::PushButton, "&Delete", S::kDisabled},
                 {Id::kFilterRemoveAll, 208, 153, 45, 13, K::PushButton, "Remove A&ll", S::kNone}});
}

// Styles are combined as bits: kLeftText | kVCenter is 128 + 2 = 130, kDigits | kRight is 16 + 1 =
// 17. kDigits limits which characters the size box takes, not how large the number may be, so a
// range needs its own check.
DialogTemplate GeneralPage()
{
    return Page(Id::kGeneralPage,
                {{Id::kNoId, 7, 18, 33, 10, K::Text, "Log file:", S::kRight},
                 {Id::kGeneralLogFile, 47, 18, 206, 12, K::Edit, "", S::kReadOnly},
                 {Id::kGeneralBrowse, 260, 18, 6, 6, K::PushButton, "", S::kStaticEdge},
                 {Id::kNoId, 7, 34, 259, 1, K::EtchedLine, "", S::kNone},
                 {Id::kGeneralTempFiles, 14, 37, 91, 9, K::CheckBox, "Use temporany files:", S::kLeftText | S::kVCenter},
                 {Id::kNoId, 7, 48, 259, 29, K::GroupBox, "Temporany files", S::kNone},
                 {Id::kNoId, 14, 59, 91, 12, K::Text, "Max size of temporary files:", S::kRight},
                 {Id::kGeneralMaxSize, 112, 59, 33, 12, K::Edit, "", S::kDigits | S::kRight},
                 {Id::kNoId, 152, 59, 18, 12, K::Text, "MB.", S::kVCenter}});
}

// The combo box's height of 35 takes it from y 15 to y 50, past the group box's top at 33. Code
// that places it must not use 35 as the height of the closed box, or the two overlap.
DialogTemplate InterfacePage()
{
    return Page(Id::kInterfacePage,
                {{Id::kNoId, 7, 15, 33, 12, K::Text, "Select :", S::kRight},
                 {Id::kInterfaceAddresses, 47, 15, 219, 35, K::ComboBox, "", S::kNone},
                 {Id::kNoId, 7, 33, 259, 82, K::GroupBox, "Adapter Information", S::kNone},
                 {Id::kInterfaceInfo, 13, 43, 247, 67, K::Edit, "", S::kMultiLine | S::kReadOnly}});
}

// The protocol list is Custom, so the page's own code has to create it. The edit box and the DLL
// button start hidden and lie inside the list's rectangle (x 7 to 262, y 7 to 143), so they must
// be above it in stacking order to be seen when shown.
DialogTemplate ProtocolPage()
{
    return Page(Id::kProtocolPage,
                {{Id::kProtocolList, 7, 7, 255, 136, K::Custom, "", S::kNone},
                 {Id::kProtocolWindowsList, 7, 148, 119, 11, K::CheckBox, "Try to use Windows protocols list",
                  S::kNone},
                 {Id::kProtocolCellEdit, 40, 48, 27, 12, K::Edit, "", S::kHidden},
                 {Id::kProtocolSelectDll, 40, 65, 27, 12, K::PushButton, "&Select a DLL", S::kHidden}});
}

// kGroup on the first radio button opens the group that the next two belong to. Keep the three
// rows together and in this order; a button put before the first would fall outside the group.
DialogTemplate TrafficTypesPage()
{
    return Page(Id::kTrafficTypesPage,
                {{Id::kNoId, 7, 7, 259, 68, K::GroupBox, "WinSock I/O", S::kNone},
                 {Id::kNoId, 14, 15, 246, 12, K::Text, "\tDefine what type of packets the WinSock should sniff:",
                  S::kNone},
                 {Id::kTrafficAll, 14, 30, 246, 12, K::RadioButton, "Capture All IP Packets", S::kGroup},
                 {Id::kTrafficIgmp, 14, 45, 246, 12, K::RadioButton, "Capture Only IGMP Packets", S::kNone},
                 {Id::kTrafficMulticast, 14, 59, 246, 12, K::RadioButton, "Capture only Multicast IP Packets",
                  S::kNone},
                 {Id::kNoId, 7, 79, 259, 87, K::GroupBox, "WinSock Information", S::kNone},
                 {Id::kTrafficInfo, 13, 90, 247, 71, K::Edit, "", S::kMultiLine | S::kReadOnly}});
}

}  // namespace

// Hands out a reference to the one table rather than a copy, because FindDialogTemplate returns
// pointers to its elements. Returning by value would leave those pointers dangling.
const std::vector<DialogTemplate>& OptionDialogTemplates()
{
    // The order of the entries does not affect a lookup, which goes by id. A new page has to be
    // added here to be found.
    static const std::vector<DialogTemplate> templates = {OptionsDialog(), DnsPage(),      FilterPage(),
                                                          GeneralPage(),   InterfacePage(), ProtocolPage(),
                                                          TrafficTypesPage()};
    return templates;
}
