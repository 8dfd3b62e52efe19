// Tests of the resource tables and the widgets, menus and actions built from them.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <string>
#include <vector>

#include "resources/DialogTemplate.h"
#include "resources/DialogTemplateTable.h"
#include "resources/MenuTemplate.h"
#include "resources/ResourceBuilder.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace {

// Builds real Qt menus, fonts and icons from the resource tables and compares them with literal
// expectations. A built menu is flattened into a plain list, which is then checked item by item
// against an expected list of the same shape. The mnemonic check instead walks the templates
// themselves and builds no menu. Lookups by an unknown id are expected to give null for menus,
// dialogs and commands, and an empty text for strings.
struct ExpectedItem {
    const char* text;  // null: separator
    int id;
    bool checked;
    bool enabled;
};

// Holds copies of the action's values, with the text as std::string so that failures print
// readably.
struct ActualItem {
    bool separator = false;
    std::string text;
    int id = 0;
    bool checked = false;
    bool enabled = true;
};

// The menu's actions flattened, separators included, with submenus following their titles.
std::vector<ActualItem> Flatten(const QMenu& menu)
{
    std::vector<ActualItem> items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            // A separator gets fixed values, so whatever text or data its action may carry cannot
            // affect a comparison.
            items.push_back({true, {}, 0, false, true});
            continue;
        }
        // The command id travels in the action's data; toInt() gives 0 when an action carries
        // none.
        items.push_back({false, action->text().toStdString(), action->data().toInt(), action->isChecked(),
                         action->isEnabled()});
        // The submenu's title has already been added as an item, so its entries land right behind
        // it and the list has no nesting level.
        if (action->menu() != nullptr)
            for (const ActualItem& sub : Flatten(*action->menu()))
                items.push_back(sub);
    }
    return items;
}

void ExpectItems(const QMenu& menu, const std::vector<ExpectedItem>& expected)
{
    const std::vector<ActualItem> actual = Flatten(menu);
    // Equal sizes are required before indexing both lists in step. A failed ASSERT leaves only
    // this function, so the calling test goes on to its next menu.
    ASSERT_EQ(actual.size(), expected.size()) << menu.title().toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const bool separator = expected[i].text == nullptr;
        ASSERT_EQ(actual[i].separator, separator) << "item " << i << " of " << menu.title().toStdString();
        // A separator has a null text, which must not reach the string comparison below.
        if (separator)
            continue;
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].id, expected[i].id) << expected[i].text;
        EXPECT_EQ(actual[i].checked, expected[i].checked) << expected[i].text;
        EXPECT_EQ(actual[i].enabled, expected[i].enabled) << expected[i].text;
    }
}

constexpr ExpectedItem Sep{nullptr, 0, false, true};

TEST(ResourceMenusTest, MainMenuHoldsEveryItemWithItsIdAndInitialState)
{
    // Declared before the parent widget and therefore destroyed after it, because the menu
    // callback keeps a reference to this vector.
    std::vector<int> chosen;
    QWidget parent;
    QMenuBar* bar = ResourceBuilder::BuildMenuBar(*FindMenuTemplate(ResourceId::kMainMenu), &parent,
                                                  [&](int id) { chosen.push_back(id); });
    const QList<QAction*> menus = bar->actions();
    // The loop below and the menus[0] to menus[6] accesses rely on this count.
    ASSERT_EQ(menus.size(), 7);
    const char* titles[] = {"&File", "&List", "Lo&g", "&Option", "&Window", "&Statistics", "&Help"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(menus[i]->text().toStdString(), titles[i]);

    ExpectItems(*menus[0]->menu(), {{"&Auto start", 32771, true, true}, Sep, {"Star&t", 32773, false, true},
                                    {"&Stop", 32774, false, true}, Sep, {"Sa&ve As...", 40010, false, true}, Sep,
                                    {"&Exit", 32772, false, true}});
    ExpectItems(*menus[1]->menu(), {{"&Auto scroll", 32775, true, true}, {"&Clear", 32776, false, true}});
    ExpectItems(*menus[2]->menu(), {{"&Logging", 32778, true, true}, Sep, {"&Show", 32779, false, true},
                                    {"&Delete", 32777, false, true}});
    ExpectItems(*menus[3]->menu(),
                {{"&Option...", 32783, false, true}, Sep, {"&DNS", 32780, false, true}, {"&Filter", 32781, false, true},
                 {"&General", 32782, false, true}, {"&Interface", 32785, false, true},
                 {"&Protocol", 32784, false, true}, {"&Traffic types", 32786, false, true}});
    // Two entries of the menu bar start disabled: 40003 here and 40006 in the Help menu.
    ExpectItems(*menus[4]->menu(),
                {{"&Always on Top", 32795, false, true}, {"&Transparent", 32800, false, true}, Sep,
                 {"mIR&C (error)", 40003, false, false}, Sep, {"&Iconize", 32796, false, true},
                 {"&Restore", 32799, false, true}, {"&Minimize", 32798, false, true},
                 {"Ma&ximize", 32797, false, true}});
    ExpectItems(*menus[5]->menu(), {{"&Statistics...", 40020, false, true}});
    ExpectItems(*menus[6]->menu(),
                {{"&Contents...", 40006, false, false}, Sep, {"&IRC: Halvern", 40008, false, true},
                 {"&Web: Halvern", 40007, false, true}, {"&mailto: Halvern", 40009, false, true}, Sep,
                 {"&About...", 40004, false, true}});

    // The search starts at the menu bar, yet finds a command inside one of its menus by id.
    QAction* stop = ResourceBuilder::FindCommand(bar, ResourceId::kStop);
    ASSERT_NE(stop, nullptr);
    // trigger() does nothing on a disabled action, so this also depends on Stop being enabled at
    // the start.
    stop->trigger();
    ResourceBuilder::FindCommand(bar, ResourceId::kAbout)->trigger();
    // The whole vector is compared, so a callback that ran twice for one trigger would fail here
    // as well as a wrong id.
    EXPECT_EQ(chosen, (std::vector<int>{32774, 40004}));
    EXPECT_EQ(ResourceBuilder::FindCommand(bar, 12345), nullptr);
}

// Every item of every menu has an Alt key of its own among the items beside it.
void ExpectDistinctMnemonics(const std::vector<MenuItemTemplate>& items, const std::string& where)
{
    // Each call has its own map, so a key may be used again in a submenu, but not twice among
    // neighbours.
    std::map<QKeySequence, std::string> taken;
    for (const MenuItemTemplate& item : items) {
        if (item.flags & MenuItemTemplate::Separator)
            continue;
        // This placeholder is no visible entry and has no mnemonic, so its children are checked in
        // its stead under the same name.
        if (item.text == "_POPUP_") {  // the hex view's menu is its one popup's items
            ExpectDistinctMnemonics(item.items, where);
            continue;
        }
        const QKeySequence key = QKeySequence::mnemonic(QString::fromStdString(item.text));
        EXPECT_FALSE(key.isEmpty()) << where << ": \"" << item.text << "\" has no mnemonic";
        // emplace keeps the first holder of a key, which lets the message name both items that
        // collide.
        const auto [found, inserted] = taken.emplace(key, item.text);
        // Items without a mnemonic share the empty key. They were reported above and are not
        // reported again as duplicates.
        EXPECT_TRUE(inserted || key.isEmpty())
            << where << ": \"" << item.text << "\" and \"" << found->second << "\" share "
            << key.toString().toStdString();
        if (item.IsSubmenu())
            ExpectDistinctMnemonics(item.items, where + " > " + item.text);
    }
}

TEST(ResourceMenusTest, NoTwoItemsShareAMnemonic)
{
    for (const int id : {ResourceId::kMainMenu, ResourceId::kListContextMenu, ResourceId::kTrayMenu,
                         ResourceId::kHexMenu})
        ExpectDistinctMnemonics(FindMenuTemplate(id)->items, "menu " + std::to_string(id));
}

TEST(ResourceMenusTest, ContextAndTrayMenus)
{
    QWidget parent;
    // The callback may be empty here because no action of this menu is triggered.
    QMenu* context = ResourceBuilder::BuildPopupMenu(*FindMenuTemplate(ResourceId::kListContextMenu), &parent, {});
    // The Protocol entry is expected with id 0, the value an action without data also yields.
    ExpectItems(*context, {{"&Open", 32788, false, true}, {"&Copy", 32787, false, true},
                           {"&Resolve", 32789, false, true}, Sep, {"&Protocol", 0, false, true},
                           {"&RFC", 40001, false, true}, {"&URL", 40002, false, true}});
    QMenu* tray = ResourceBuilder::BuildPopupMenu(*FindMenuTemplate(ResourceId::kTrayMenu), &parent, {});
    ExpectItems(*tray, {{"&Restore", 32794, false, true}, {"M&inimize", 32793, false, true},
                        {"Ma&ximize", 32792, false, true}, Sep, {"&Always on Top", 32790, false, true}, Sep,
                        {"&Exit", 32791, false, true}});
    EXPECT_EQ(FindMenuTemplate(999), nullptr);
}

TEST(ResourceDialogTest, MainTemplateConvertsWithTheDialogFontsMetrics)
{
    const DialogTemplate* dialog = FindDialogTemplate(ResourceId::kMainDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, "Halvern");
    EXPECT_EQ(dialog->menuId, 501);
    ASSERT_NE(dialog->Control(1026), nullptr);
    ASSERT_NE(dialog->Control(1019), nullptr);
    EXPECT_EQ(dialog->Control(1019)->y, 117);
    EXPECT_EQ(dialog->Control(1000), nullptr);

    const QFont font = ResourceBuilder::DialogFont(*dialog);
    // pointSize() is -1 for a font sized in pixels, so this also requires a size given in points.
    EXPECT_EQ(font.pointSize(), 8);
    const QFontMetrics metrics(font);
    const QRect list = ResourceBuilder::ToPixels(font, 127, 7, 326, 103);
    // Eight vertical dialog units make one font height. Multiplying comes before dividing to keep
    // the precision: at a height of 13, 103 * 13 / 8 is 167, whereas dividing first would give
    // 103.
    EXPECT_EQ(list.height(), 103 * metrics.height() / 8);
    EXPECT_EQ(list.y(), 7 * metrics.height() / 8);
    // Four horizontal units make one average character.
    const int cx = ResourceBuilder::ToPixels(font, 400, 0).width() / 100;
    EXPECT_GT(cx, 0);
    // The average is taken over the 52 letters. cx is a whole number, so up to one pixel of
    // rounding is allowed.
    EXPECT_NEAR(cx, metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0, 1.0);
    EXPECT_EQ(FindDialogTemplate(1), nullptr);
}

TEST(ResourceStringsTest, StringElevenAndTheIcon)
{
    EXPECT_EQ(LoadResourceString(11), "&About Halvern...");
    EXPECT_EQ(LoadResourceString(12), "");
    const QIcon icon = ResourceBuilder::AppIcon();
    ASSERT_FALSE(icon.isNull());
    // A QIcon can be non-null although its image cannot be loaded; only asking for a pixmap shows
    // that it can.
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
}

}  // namespace
