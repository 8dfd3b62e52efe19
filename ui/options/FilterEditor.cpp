// The editor states of the Filter page and the sorted order of its lists.
#include "ui/options/FilterEditor.h"

#include <algorithm>
#include <cctype>

namespace {

// Ascending, letter case ignored; texts equal but for case keep a fixed order.
bool SortsBefore(const std::string& a, const std::string& b)
{
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    // Neither less nor greater means equal but for case, and then the plain byte order decides:
    // "ABC" goes before "abc".
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                      [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    return less || (!greater && a < b);
}

}  // namespace

// Gives an index from 0 to entries.size(), the latter meaning the end. For "B" in {"a", "B", "b"}
// it passes "a" and the equal "B" and stops at "b", giving 2.
std::size_t FilterEditor::SortedPosition(const std::vector<std::string>& entries, const std::string& text)
{
    // After any equal entries, as a sorted list control inserts.
    std::size_t position = 0;
    while (position < entries.size() && !SortsBefore(text, entries[position]))
        ++position;
    return position;
}

void FilterEditor::InsertSorted(std::vector<std::string>& entries, const std::string& text)
{
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(SortedPosition(entries, text)), text);
}

// Adds to what the list already holds; duplicates are kept.
void FilterEditor::Load(RuleList list, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries)
        InsertSorted(m_lists[Index(list)], entry);
}

void FilterEditor::Drop(RuleList list)
{
    if (!m_edited) {
        OpenEditor(list);
        return;
    }
    // Copied because CloseEditor resets m_edited, which the comparison below still needs.
    const RuleList edited = *m_edited;
    CloseEditor();
    if (edited != list)
        OpenEditor(list);
}

void FilterEditor::OpenEditor(RuleList list)
{
    m_edited = list;
    // Discards whatever the editor held, so an open list has to be written back by CloseEditor
    // first, as Drop does.
    m_editor.clear();
    for (const std::string& entry : m_lists[Index(list)])
        if (!entry.empty())
            InsertSorted(m_editor, entry);
}

void FilterEditor::CloseEditor()
{
    if (!m_edited)
        return;
    std::vector<std::string>& list = m_lists[Index(*m_edited)];
    // The list is rebuilt from scratch, which carries over deletions and sorts entries whose text
    // was changed in place.
    list.clear();
    for (const std::string& entry : m_editor)
        if (!entry.empty())
            InsertSorted(list, entry);
    m_edited.reset();
}

int FilterEditor::Add()
{
    const std::size_t position = SortedPosition(m_editor, kEmptyEntry);
    m_editor.insert(m_editor.begin() + static_cast<std::ptrdiff_t>(position), kEmptyEntry);
    return static_cast<int>(position);
}

void FilterEditor::Delete(int index)
{
    // The check comes before the cast to size_t, since -1 would turn into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= m_editor.size())
        return;
    m_editor.erase(m_editor.begin() + index);
}

void FilterEditor::RemoveAll()
{
    for (auto& list : m_lists)
        list.clear();
    // An open editor is emptied too, otherwise CloseEditor would bring its entries back.
    m_editor.clear();
}

void FilterEditor::SetEditorEntry(int index, const std::string& text)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_editor.size())
        return;
    // The entry is not moved to its sorted place, so indexes held by the caller stay valid until
    // the editor closes.
    m_editor[static_cast<std::size_t>(index)] = text;
}
