// Menu tables kept as data: item texts, command ids and initial states, nested for submenus.
#pragma once

#include <string>
#include <vector>

struct MenuItemTemplate {
    enum Flag : unsigned {
        None = 0,
        Separator = 1u << 0,
        Checkable = 1u << 1,  // the item carries a check mark that commands set
        Checked = 1u << 2,    // checked in the resource
        Greyed = 1u << 3,     // disabled in the resource
    };

    std::string text;  // empty for a separator
    int id = 0;        // command id; 0 for separators and submenus
    unsigned flags = None;
    std::vector<MenuItemTemplate> items;  // non-empty: a submenu

    bool IsSubmenu() const { return !items.empty(); }
};

struct MenuTemplate {
    int id = 0;
    // For a menu bar: its menus. For a popup menu: the popup's items.
    std::vector<MenuItemTemplate> items;
};

// The menu of the given number, or null when there is none.
const MenuTemplate* FindMenuTemplate(int id);
