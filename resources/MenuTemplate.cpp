// The menu tables: 501 the menu bar, 502 the list's context menu, 503 the tray menu, 10 the hex view's menu.
#include "resources/MenuTemplate.h"

#include "resources/ResourceIds.h"

namespace {

using Item = MenuItemTemplate;
namespace Id = ResourceId;

// The id is what the built action reports when chosen. Flags passed here replace the default None;
// Greyed is the one the tables below use.
Item Command(std::string text, int id, unsigned flags = Item::None)
{
    return Item{std::move(text), id, flags, {}};
}

// Checkable is set even when the item starts unchecked, or it could not show a mark later. With
// checked true the flags are 2 | 4 = 6, with false they are 2.
Item Toggle(std::string text, int id, bool checked)
{
    return Command(std::move(text), id, Item::Checkable | (checked ? Item::Checked : Item::None));
}

// The flag alone makes a separator. Empty text and id 0 do not, since submenus carry id 0 too.
Item Separator()
{
    return Item{{}, 0, Item::Separator, {}};
}

// No flag marks a submenu; IsSubmenu() looks at items. An empty list here would therefore give an
// ordinary command with id 0.
Item Submenu(std::string text, std::vector<Item> items)
{
    return Item{std::move(text), 0, Item::None, std::move(items)};
}

// Each top-level entry must be a Submenu, because BuildMenuBar turns every one into a drop-down
// menu and reads only its text and items. The order here is the order on screen, and "&" marks the
// mnemonic letter.
MenuTemplate MainMenu()
{
    return {Id::kMainMenu,
            {Submenu("&File", {Toggle("&Auto start", Id::kAutoStart, true), Separator(),
                               Command("Star&t", Id::kStart), Command("&Stop", Id::kStop), Separator(),
                               Command("Sa&ve As...", Id::kSaveAs), Separator(), Command("&Exit", Id::kExit)}),
             Submenu("&List", {Toggle("&Auto scroll", Id::kAutoScroll, true), Command("&Clear", Id::kClear)}),
             Submenu("Lo&g", {Toggle("&Logging", Id::kLogging, true), Separator(),
                              Command("&Show", Id::kLogShow), Command("&Delete", Id::kLogDelete)}),
             Submenu("&Option", {Command("&Option...", Id::kOptionDialog), Separator(),
                                 Command("&DNS", Id::kOptionDns), Command("&Filter", Id::kOptionFilter),
                                 Command("&General", Id::kOptionGeneral),
                                 Command("&Interface", Id::kOptionInterface),
                                 Command("&Protocol", Id::kOptionProtocol),
                                 Command("&Traffic types", Id::kOptionTrafficTypes)}),
             Submenu("&Window", {Toggle("&Always on Top", Id::kAlwaysOnTop, false),
                                 Toggle("&Transparent", Id::kTransparent, false), Separator(),
                                 Command("mIR&C (error)", Id::kMirc, Item::Greyed), Separator(),
                                 Command("&Iconize", Id::kIconize), Command("&Restore", Id::kRestore),
                                 Command("&Minimize", Id::kMinimize), Command("Ma&ximize", Id::kMaximize)}),
             Submenu("&Statistics", {Command("&Statistics...", Id::kStatistics)}),
             Submenu("&Help", {Command("&Contents...", Id::kHelpContents, Item::Greyed), Separator(),
                               Command("&IRC: Halvern", Id::kIrc), Command("&Web: Halvern", Id::kWeb),
                               Command("&mailto: Halvern", Id::kMail), Separator(),
                               Command("&About...", Id::kAbout)})}};
}

// A popup's items stand at the top level, without an enclosing Submenu. Only the nested Protocol
// entry opens a further menu.
MenuTemplate ListContextMenu()
{
    return {Id::kListContextMenu,
            {Command("&Open", Id::kOpen), Command("&Copy", Id::kCopy), Command("&Resolve", Id::kResolve),
             Separator(), Submenu("&Protocol", {Command("&RFC", Id::kRfc), Command("&URL", Id::kUrl)})}};
}

// These commands have ids separate from the Window menu's: "Always on Top" is 32790 here and 32795
// there. The two check marks are separate actions, so setting one does not set the other.
MenuTemplate TrayMenu()
{
    return {Id::kTrayMenu,
            {Command("&Restore", Id::kTrayRestore), Command("M&inimize", Id::kTrayMinimize),
             Command("Ma&ximize", Id::kTrayMaximize), Separator(),
             Toggle("&Always on Top", Id::kTrayAlwaysOnTop, false), Separator(),
             Command("&Exit", Id::kTrayExit)}};
}

// The commands sit one level down, inside a single "_POPUP_" entry, as in a menu bar. Passing this
// table to BuildPopupMenu as it is gives a popup with that one entry, which opens the commands.
MenuTemplate HexViewMenu()
{
    return {Id::kHexMenu,
            {Submenu("_POPUP_", {Command("&Undo", Id::kEditUndo), Separator(), Command("Cu&t", Id::kEditCut),
                                 Command("&Copy", Id::kEditCopy), Command("&Paste", Id::kEditPaste),
                                 Command("&Delete", Id::kEditClear), Separator(),
                                 Command("Select &All", Id::kEditSelectAll)})}};
}

}  // namespace

const MenuTemplate* FindMenuTemplate(int id)
{
    // Built once, on the first call, and not changed afterwards, so a returned pointer stays valid
    // until the program ends.
    static const std::vector<MenuTemplate> menus = {MainMenu(), ListContextMenu(), TrayMenu(), HexViewMenu()};
    for (const MenuTemplate& menu : menus)
        if (menu.id == id)
            return &menu;
    return nullptr;
}
