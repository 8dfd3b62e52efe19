// Dialog templates kept as data: the window's size, font and caption and its controls, in dialog units.
#pragma once

#include <string>
#include <vector>

// What a template's control is; Custom controls are created by the window's own code.
enum class ControlKind { Custom, Icon, Static, Button, DefaultButton };

struct ControlTemplate {
    enum Style : unsigned {
        None = 0,
        NoPrefix = 1u << 0,  // a static's "&" is shown, not taken as a mnemonic
    };

    int id = 0;  // -1 for a control the code never addresses
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    ControlKind kind = ControlKind::Custom;
    std::string text{};  // the caption; for an icon, the icon resource's number
    unsigned style = None;
};

struct DialogTemplate {
    int id = 0;
    int width = 0;   // dialog units
    int height = 0;  // dialog units
    std::string fontName;  // as the template names it; mapped to the system UI font
    int pointSize = 8;
    std::string caption;
    int menuId = 0;  // 0: no menu bar
    std::vector<ControlTemplate> controls;

    const ControlTemplate* Control(int controlId) const;
};

// The template of the given number, or null when there is none.
const DialogTemplate* FindDialogTemplate(int id);
