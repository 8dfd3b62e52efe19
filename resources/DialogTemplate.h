// Dialog templates kept as data: the window's size, font and caption and its controls, in dialog units.
#pragma once

#include <string>
#include <utility>
#include <vector>

// What kind of control a template entry is; Custom entries are built by their window's own code.
enum class ControlKind {
    Custom,
    Icon,          // the icon whose resource number is the text
    Text,          // static text
    GroupBox,
    CheckBox,
    RadioButton,
    PushButton,
    DefaultButton,
    Edit,
    ComboBox,      // drop-down list
    List,          // report list view
    Tree,
    EtchedLine,    // horizontal etched line
    EtchedFrame,   // etched rectangle
};

// Style bits of a template control.
namespace ControlStyle {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kRight = 1u << 0;       // text right-aligned
inline constexpr unsigned kVCenter = 1u << 1;     // text vertically centred
inline constexpr unsigned kReadOnly = 1u << 2;
inline constexpr unsigned kMultiLine = 1u << 3;
inline constexpr unsigned kDigits = 1u << 4;      // an edit box that takes digits only
inline constexpr unsigned kHidden = 1u << 5;
inline constexpr unsigned kDisabled = 1u << 6;
inline constexpr unsigned kLeftText = 1u << 7;    // a check box with its text left of the box
inline constexpr unsigned kWrap = 1u << 8;        // text may wrap, aligned to the top
inline constexpr unsigned kStaticEdge = 1u << 9;
inline constexpr unsigned kGroup = 1u << 10;      // first control of a group of radio buttons
inline constexpr unsigned kNoPrefix = 1u << 11;   // a static's "&" is shown, not taken as a mnemonic
}  // namespace ControlStyle

struct ControlTemplate {
    ControlTemplate(int id_, int x_, int y_, int width_, int height_, ControlKind kind_ = ControlKind::Custom,
                    std::string text_ = {}, unsigned style_ = ControlStyle::kNone)
        : id(id_), x(x_), y(y_), width(width_), height(height_), kind(kind_), text(std::move(text_)), style(style_)
    {
    }

    int id = 0;  // -1: a control without id (labels, group boxes, lines)
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    ControlKind kind = ControlKind::Custom;
    std::string text;
    unsigned style = ControlStyle::kNone;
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
