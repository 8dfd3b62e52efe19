// The hex view's editing operations, on the layout's buffer, caret and selection.
#include "ui/hexview/HexEditor.h"

namespace {

constexpr unsigned kBackspace = 8;
constexpr unsigned kTab = 9;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Covers the space (32) up to the tilde (126). Copy writes bytes outside this range as a dot in
// the text form, while the binary form keeps them unchanged.
bool IsPrintable(unsigned char byte) { return byte >= 32 && byte <= 126; }

// The value of a hex digit as typed: only 0-9 and the lower-case a-f count.
std::optional<int> DigitValue(unsigned code)
{
    if (code >= '0' && code <= '9')
        return static_cast<int>(code - '0');
    if (code >= 'a' && code <= 'f')
        return static_cast<int>(code - 'a' + 10);
    return std::nullopt;
}

// The editing operations merge this into their result with |, so the view redraws the bytes and
// moves the caret together.
HexEffects Repaint()
{
    HexEffects effects;
    effects.repaint = true;
    effects.caretMoved = true;
    return effects;
}

}  // namespace

// Clamping end against the already clamped first makes a reversed range empty, so it erases
// nothing instead of passing erase a backward pair of iterators.
HexEffects HexEditor::RemoveBytes(int first, int end)
{
    const int length = m_layout.Length();
    first = std::clamp(first, 0, length);
    end = std::clamp(end, first, length);
    std::vector<unsigned char>& data = m_layout.EditData();
    data.erase(data.begin() + first, data.begin() + end);
    // The selection holds offsets into the old data, so it is dropped as soon as the bytes are
    // gone.
    HexEffects effects = m_layout.SetSelection(-1, -1);
    // Read again after the erase. A caret equal to the new length is still valid: it stands just
    // after the last byte.
    const int newLength = m_layout.Length();
    if (m_layout.CaretOffset() > newLength)
        m_layout.SetCaretOffset(newLength);
    // A view scrolled past the new end shows its last row again rather than nothing.
    if (newLength > 0 && m_layout.TopOffset() >= newLength)
        m_layout.SetTopOffset(newLength - 1);
    m_layout.PlaceCaret();
    return effects;
}

// A position equal to the length appends, and a negative count inserts nothing. Paste relies on
// this to open a gap of zeros that it then fills.
HexEffects HexEditor::InsertBytes(int position, int count)
{
    position = std::clamp(position, 0, m_layout.Length());
    std::vector<unsigned char>& data = m_layout.EditData();
    data.insert(data.begin() + position, static_cast<std::size_t>(std::max(0, count)), 0);
    return m_layout.SetSelection(-1, -1);
}

HexCommand HexEditor::CtrlCommand(unsigned code) const
{
    // Ctrl with a letter arrives as the letter's place in the alphabet: C is 3, V is 22, X is 24
    // and Z is 26. Copy and Cut need a selection, Paste and Undo are reported without one.
    switch (code) {
    case 3:
        return HasSelection() ? HexCommand::Copy : HexCommand::None;
    case 22:
        return HexCommand::Paste;
    case 24:
        return HasSelection() ? HexCommand::Cut : HexCommand::None;
    case 26:
        return HexCommand::Undo;
    default:
        return HexCommand::None;
    }
}

HexEffects HexEditor::TypeCharacter(unsigned code)
{
    HexEffects effects;
    if (!m_layout.HasData() || code == kTab)
        return effects;
    // Backspace steps the caret back before removing. With the caret at 5 it goes to 4 and byte 4
    // is erased, so the byte that was at 5 ends up under the caret. A selection is cleared but its
    // bytes are not removed.
    if (code == kBackspace) {
        const int caret = m_layout.CaretOffset();
        if (caret <= 0)
            return effects;
        m_layout.SetCaretOffset(caret - 1);
        effects |= RemoveBytes(caret - 1, caret);
        m_layout.PlaceCaret();
        return effects | Repaint();
    }
    // Only a byte code can be written.
    if (code > 0xFF)
        return effects;
    effects |= m_layout.SetSelection(-1, -1);
    const int caret = m_layout.CaretOffset();
    if (caret >= m_layout.Length())
        return effects;
    auto& byte = m_layout.EditData()[static_cast<std::size_t>(caret)];
    switch (m_layout.Area()) {
    case AreaOffset:
        return effects;
    case AreaText:
        // The code is stored as it is, including unprintable ones.
        byte = static_cast<unsigned char>(code);
        break;
    case AreaHexHigh:
    case AreaHexLow: {
        const std::optional<int> digit = DigitValue(code);
        // A character that is no digit leaves the byte and the caret alone, though the selection
        // is already cleared.
        if (!digit)
            return effects | Repaint();
        // One digit is replaced and the other kept. Typing a over 3C gives 10 * 16 + 12 = AC on
        // the first digit, and 60 - 12 + 10 = 58, which is 3A, on the second.
        byte = m_layout.Area() == AreaHexHigh ? static_cast<unsigned char>(*digit * 16 + byte % 16)
                                              : static_cast<unsigned char>(byte - byte % 16 + *digit);
        break;
    }
    }
    // Must come after the write, because the move switches between the digit columns. From the
    // first digit it goes to the second of the same byte, from there to the next byte.
    effects |= m_layout.MoveCaret(+1, 0);
    return effects | Repaint();
}

HexEffects HexEditor::InsertKey()
{
    if (!m_layout.HasData())
        return {};
    // Measured first, because InsertBytes clears the selection. The zeros go in at the caret, not
    // at the start of the selection.
    const int size = HasSelection() ? SelectionEnd() - SelectionFirst() : 0;
    return InsertBytes(m_layout.CaretOffset(), size > 0 ? size : 1) | Repaint();
}

HexEffects HexEditor::DeleteKey()
{
    if (!m_layout.HasData())
        return {};
    if (HasSelection())
        return DeleteSelection();
    const int caret = m_layout.CaretOffset();
    if (caret >= m_layout.Length())
        return {};
    return RemoveBytes(caret, caret + 1) | Repaint();
}

// The bytes 4A 00 give the text "4A 00 " from the hex column, with a blank after the last byte
// too, and "J." from the text column.
std::optional<HexClip> HexEditor::Copy() const
{
    if (!m_layout.HasData() || !HasSelection())
        return std::nullopt;
    const int first = SelectionFirst();
    const int end = std::min(SelectionEnd(), m_layout.Length());
    HexClip clip;
    const std::vector<unsigned char>& data = m_layout.Data();
    for (int offset = first; offset < end; ++offset) {
        const unsigned char byte = data[static_cast<std::size_t>(offset)];
        clip.binary.push_back(static_cast<char>(byte));
        if (m_layout.Area() == AreaText) {
            clip.text.push_back(IsPrintable(byte) ? static_cast<char>(byte) : '.');
        } else {
            clip.text.push_back(kHexDigits[byte >> 4]);
            clip.text.push_back(kHexDigits[byte & 0x0F]);
            clip.text.push_back(' ');
        }
    }
    return clip;
}

HexEffects HexEditor::CutRemove()
{
    if (!m_layout.HasData() || !HasSelection())
        return {};
    return RemoveBytes(SelectionFirst(), SelectionEnd()) | Repaint();
}

HexEffects HexEditor::Paste(const std::string& bytes)
{
    if (!m_layout.HasData())
        return {};
    const int size = static_cast<int>(bytes.size());
    // Remembered before any bytes are removed, since RemoveBytes may pull the caret back.
    const int caret = m_layout.CaretOffset();
    int position = 0;
    HexEffects effects;
    if (!HasSelection()) {
        position = caret + (m_layout.Area() == AreaHexLow ? 1 : 0);
        // With the caret after the last byte there is no byte to paste after.
        position = std::min(position, m_layout.Length());
        effects |= InsertBytes(position, size);
    } else {
        // Taken before RemoveBytes, which resets the selection this is read from.
        position = SelectionFirst();
        effects |= RemoveBytes(position, SelectionEnd());
        effects |= InsertBytes(position, size);
    }
    // InsertBytes has already made room for exactly this many bytes at position, so the copy
    // overwrites those zeros and nothing else.
    std::copy(bytes.begin(), bytes.end(), m_layout.EditData().begin() + position);
    // The caret stays where it was, as long as that is still within the data.
    m_layout.SetCaretOffset(caret);
    m_layout.PlaceCaret();
    return effects | Repaint();
}

HexEffects HexEditor::DeleteSelection()
{
    if (!m_layout.HasData() || !HasSelection())
        return {};
    const int first = SelectionFirst();
    const int end = SelectionEnd();
    // Unlike CutRemove, this puts the caret where the selection began. That offset is never beyond
    // the shortened data, so RemoveBytes leaves it there.
    m_layout.SetCaretOffset(first);
    HexEffects effects = RemoveBytes(first, end);
    m_layout.PlaceCaret();
    return effects | Repaint();
}

HexEffects HexEditor::SelectAll()
{
    if (!m_layout.HasData())
        return {};
    HexEffects effects = m_layout.SetSelection(0, m_layout.Length());
    // Has to follow SetSelection, which turns the caret back on.
    m_layout.HideCaret();
    return effects | Repaint();
}
