// The Filter page: the six rule lists, the editor list that edits one of them, and the rule files.
#pragma once

#include "ui/options/COptionSubDlg.h"
#include "ui/options/FilterEditor.h"

class LabelEditDelegate;
class QListWidget;

class CFilterDlg : public COptionSubDlg {
    Q_OBJECT
public:
    explicit CFilterDlg(QWidget* parent = nullptr);

    bool DoDataExchange() override;
    void OnEndPage(int code) override;
    void OnApply() override;
    // Writes the six rule files; a file that cannot be written is named, with the reason, in a
    // refusal. False then.
    bool SaveRuleFiles();

    // Commands: Add, Delete, Remove All, a drop button.
    void OnAdd();
    void OnDelete();
    void OnRemoveAll();
    void OnDrop(RuleList list);
    // A click in the editor list at pos (viewport coordinates): edits the entry's label there, or
    // ends the edit under way when no entry is hit.
    void OnEditorClick(const QPoint& pos);

    const FilterEditor& State() const { return m_state; }
    QListWidget* ListOf(RuleList list) const;
    QListWidget* EditorList() const;
    LabelEditDelegate* LabelEditor() const { return m_delegate; }
    int LabelItem() const { return m_labelItem; }

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnLabelEditEnded(int row, const QString& text);
    // Shows the state: which lists are visible, their entries and the buttons' states.
    void Refresh();
    void FillList(QListWidget& list, const std::vector<std::string>& entries, bool editable);

    FilterEditor m_state;
    bool m_savedForOk = false;  // OK's data exchange wrote the files already
    LabelEditDelegate* m_delegate = nullptr;
    int m_labelItem = -1;
};
