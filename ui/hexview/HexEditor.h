// Editing the hex view's bytes: removing and inserting, typed characters, editing keys and clipboard blocks.
#pragma once

#include <optional>
#include <string>

#include "ui/hexview/HexLayout.h"

// What Copy hands to the clipboard: the raw bytes, and their text form for the caret's column.
struct HexClip {
    std::string binary;
    std::string text;
};

// The commands a Ctrl character stands for.
enum class HexCommand { None, Copy, Paste, Cut, Undo };

class HexEditor {
public:
    explicit HexEditor(HexLayout& layout) : m_layout(layout) {}

    // Removes the bytes from first up to end; clears the selection and keeps the caret within the data.
    HexEffects RemoveBytes(int first, int end);
    // Inserts count zero bytes before the byte at position; clears the selection; the caret stays.
    HexEffects InsertBytes(int position, int count);

    // The command of a character typed with Ctrl held, if it stands for one that applies now.
    HexCommand CtrlCommand(unsigned code) const;
    // A typed character (Backspace is code 8): overwrites the byte at the caret through its text or one
    // of its hex digits (only 0-9 and a-f). Nothing is written with the caret after the last byte.
    HexEffects TypeCharacter(unsigned code);
    // The Insert key: zero bytes at the caret, as many as are selected, at least one.
    HexEffects InsertKey();
    // The Delete key: the byte at the caret, or the selection.
    HexEffects DeleteKey();

    // Menu 10's commands. Copy gives nothing without a selection.
    std::optional<HexClip> Copy() const;
    // Removes the selection after a Copy (the caret stays, within the data).
    HexEffects CutRemove();
    // Inserts bytes at the caret (after the byte when on its second digit), or in place of the selection.
    HexEffects Paste(const std::string& bytes);
    HexEffects DeleteSelection();
    HexEffects SelectAll();

    bool HasSelection() const { return m_layout.HasSelection(); }
    // The selection as first byte and end, in order.
    int SelectionFirst() const { return std::min(m_layout.SelStart(), m_layout.SelEnd()); }
    int SelectionEnd() const { return std::max(m_layout.SelStart(), m_layout.SelEnd()); }

private:
    HexLayout& m_layout;
};
