// Turns template entries into Qt widgets: labels, group boxes, buttons, edit boxes, lists and lines.
#include "ui/options/TemplateControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QTreeWidget>

#include "ui/options/GroupFrame.h"
#include "resources/ResourceBuilder.h"

namespace S = ControlStyle;

namespace {

// Turns the entries of a dialog template into Qt widgets, places them and remembers them by id.
// Build walks the entries, MakeControl picks the class and applies the style bits, and Pixels
// converts dialog units with the font that Build stored. The parent owns the widgets while the map
// holds bare pointers, so Find and Get are good only as long as the widgets live.
QWidget* MakeControl(QWidget& parent, const ControlTemplate& control)
{
    const QString text = QString::fromStdString(control.text);
    switch (control.kind) {
    // Build skips a null result, so a Custom entry gets no place in the map and Find returns null
    // for its id.
    case ControlKind::Custom:
        return nullptr;
    case ControlKind::Icon: {
        auto* icon = new QLabel(&parent);
        icon->setPixmap(ResourceBuilder::AppIcon().pixmap(ResourceBuilder::ToPixels(parent.font(), 0, 0, control.width, control.height).size()));
        return icon;
    }
    case ControlKind::Text: {
        auto* label = new QLabel(text, &parent);
        // Keeps Qt from reading a text that looks like markup as rich text.
        label->setTextFormat(Qt::PlainText);
        Qt::Alignment alignment = (control.style & S::kRight) ? Qt::AlignRight : Qt::AlignLeft;
        // Single-line texts sit level with the box beside them; texts that may wrap start at the top.
        alignment |= (control.style & S::kWrap) ? Qt::AlignTop : Qt::AlignVCenter;
        label->setAlignment(alignment);
        return label;
    }
    case ControlKind::GroupBox:
        return new GroupFrame(text, &parent);
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, &parent);
        // Right-to-left layout is what puts the box to the right of its text.
        if (control.style & S::kLeftText)
            box->setLayoutDirection(Qt::RightToLeft);
        return box;
    }
    case ControlKind::RadioButton:
        // Radio buttons with the same parent exclude one another by default, so all those of one
        // window form a single group unless they are grouped otherwise.
        return new QRadioButton(text, &parent);
    case ControlKind::PushButton:
    case ControlKind::DefaultButton: {
        if (text.isEmpty()) {
            // Buttons without text (drop and browse buttons) are small tool buttons the page decorates.
            auto* tool = new QToolButton(&parent);
            // A tool button takes focus only by Tab by default; this adds focus by click, as a
            // push button may have.
            tool->setFocusPolicy(Qt::StrongFocus);
            return tool;
        }
        auto* button = new QPushButton(text, &parent);
        if (control.kind == ControlKind::DefaultButton)
            button->setDefault(true);
        return button;
    }
    case ControlKind::Edit: {
        // The right-aligned and digits styles are looked at only for single-line boxes.
        if (control.style & S::kMultiLine) {
            auto* edit = new QPlainTextEdit(&parent);
            edit->setReadOnly((control.style & S::kReadOnly) != 0);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            return edit;
        }
        auto* edit = new QLineEdit(&parent);
        edit->setReadOnly((control.style & S::kReadOnly) != 0);
        if (control.style & S::kRight)
            edit->setAlignment(Qt::AlignRight);
        // The pattern also matches an empty text, so the box can be cleared. It sets no limit on
        // length or value.
        if (control.style & S::kDigits)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        return edit;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(&parent);
        combo->setEditable(false);
        return combo;
    }
    case ControlKind::List: {
        auto* list = new QListWidget(&parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        // Clicks and keys do not start an edit; code has to start it.
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        list->setLineWidth(1);
        return list;
    }
    case ControlKind::Tree: {
        auto* tree = new QTreeWidget(&parent);
        tree->setHeaderHidden(true);
        tree->setColumnCount(1);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        tree->setDragDropMode(QAbstractItemView::NoDragDrop);
        return tree;
    }
    case ControlKind::EtchedLine: {
        auto* line = new QFrame(&parent);
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        return line;
    }
    case ControlKind::EtchedFrame: {
        auto* frame = new QFrame(&parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        return frame;
    }
    }
    // Reached by a kind that no case handles; Build then skips the entry.
    return nullptr;
}

}  // namespace

void TemplateControls::Build(QWidget& parent, const DialogTemplate& dialogTemplate, const QFont& font)
{
    // Must be set before the loop, because Pixels reads it for every control.
    m_font = font;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(parent, control);
        if (widget == nullptr)
            continue;
        QRect rect = Pixels(control);
        // A sunken line is a dark row above a light one, so it takes 2 pixels whatever height the
        // template gives.
        if (control.kind == ControlKind::EtchedLine)
            rect.setHeight(2);
        // The template's height is not used for a combo box. It gets 12 dialog units or the height
        // the widget asks for, whichever is more: 20 pixels against a hint of 25 gives 25.
        if (control.kind == ControlKind::ComboBox)
            rect.setHeight(std::max(Pixels(0, 0, 0, 12).height(), widget->sizeHint().height()));
        widget->setGeometry(rect);
        // An explicit hide lasts when the parent is shown; the widget appears only once it is
        // shown itself.
        if (control.style & S::kHidden)
            widget->hide();
        if (control.style & S::kDisabled)
            widget->setEnabled(false);
        // A negative id means the control cannot be looked up. If an id occurs twice, the later
        // control takes its place in the map.
        if (control.id >= 0) {
            widget->setObjectName(QStringLiteral("c%1").arg(control.id));
            m_controls[control.id] = widget;
        }
    }
}

QWidget* TemplateControls::Find(int id) const
{
    // An unknown id gives null, and Get also gives null for a widget of another class: a button
    // without text is a QToolButton, so asking for a QPushButton fails.
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

QRect TemplateControls::Pixels(const ControlTemplate& control) const
{
    return Pixels(control.x, control.y, control.width, control.height);
}

QRect TemplateControls::Pixels(int x, int y, int width, int height) const
{
    // Before Build has run, m_font is a default font and the result need not match any control.
    return ResourceBuilder::ToPixels(m_font, x, y, width, height);
}
