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

    void OnEndPage(int code) override;
    void OnApply() override;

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
    LabelEditDelegate* m_delegate = nullptr;
    int m_labelItem = -1;
};
