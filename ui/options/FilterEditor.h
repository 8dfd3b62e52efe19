// The Filter page's lists and its one editor list, without widgets: open, close, add, delete, remove all.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ui/options/RuleFiles.h"

class FilterEditor {
public:
    // Each list is kept in the list control's sorted order (ascending, letter case ignored).
    const std::vector<std::string>& Entries(RuleList list) const { return m_lists[Index(list)]; }
    const std::vector<std::string>& EditorEntries() const { return m_editor; }
    void Load(RuleList list, const std::vector<std::string>& entries);

    bool EditorOpen() const { return m_edited.has_value(); }
    std::optional<RuleList> Edited() const { return m_edited; }
    bool AddEnabled() const { return EditorOpen(); }
    bool DeleteEnabled() const { return EditorOpen(); }
    bool RemoveAllEnabled() const { return !EditorOpen(); }

    // A drop button: opens the editor for list, closes it when it shows list, or moves it to list.
    void Drop(RuleList list);
    // Copies the list's non-empty entries into the editor, which is then shown.
    void OpenEditor(RuleList list);
    // Copies the editor's non-empty entries back to the list being edited; the editor is hidden.
    void CloseEditor();

    // Inserts "(Empty)" into the editor; the index it took.
    int Add();
    // Deletes the editor entry at index (nothing when it is -1 or out of range).
    void Delete(int index);
    // Deletes every entry of the six lists and of the editor.
    void RemoveAll();
    // The end of an in-place label edit: the entry's text is replaced where it stands.
    void SetEditorEntry(int index, const std::string& text);

    // Where text goes in a sorted list.
    static std::size_t SortedPosition(const std::vector<std::string>& entries, const std::string& text);

private:
    static std::size_t Index(RuleList list) { return static_cast<std::size_t>(list); }
    static void InsertSorted(std::vector<std::string>& entries, const std::string& text);

    std::array<std::vector<std::string>, kRuleListCount> m_lists;
    std::vector<std::string> m_editor;
    std::optional<RuleList> m_edited;
};
