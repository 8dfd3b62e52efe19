// Shows the Filter page's lists and editor, forwards the buttons and the label edits, and saves the rule files.
#include "ui/options/CFilterDlg.h"

#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "packet/FilterRules.h"
#include "ui/options/LabelEditDelegate.h"
#include "resources/OptionResourceIds.h"

namespace Id = OptionId;

// Edits rule lists through one shared editor list. m_state holds the entries and whether the
// editor is open, and the widgets only show it: OnDrop, OnAdd, OnDelete and OnRemoveAll change
// m_state first and then call Refresh, while a finished label edit goes into m_state through
// OnLabelEditEnded. The files are read once in OnInitDialog and written by SaveRuleFiles, which
// runs from DoDataExchange for OK and from OnApply.
CFilterDlg::CFilterDlg(QWidget* parent) : COptionSubDlg(Id::kFilterPage, parent) {}

QListWidget* CFilterDlg::ListOf(RuleList list) const
{
    return m_controls.Get<QListWidget>(SpecOf(list).listId);
}

QListWidget* CFilterDlg::EditorList() const
{
    return m_controls.Get<QListWidget>(Id::kFilterEditor);
}

bool CFilterDlg::OnInitDialog()
{
    m_labelItem = -1;
    QListWidget* editor = EditorList();
    m_delegate = new LabelEditDelegate(editor);
    editor->setItemDelegate(m_delegate);
    // An item view receives its mouse events on the viewport, so a filter on the list itself would
    // miss the clicks.
    editor->viewport()->installEventFilter(this);
    connect(m_delegate, &LabelEditDelegate::labelEditEnded, this,
            [this](int row, const QString& text) { OnLabelEditEnded(row, text); });

    for (const RuleListSpec& spec : RuleListSpecs()) {
        m_state.Load(spec.list, LoadRuleFile(RuleFilePath(spec.fileName)));
        auto* drop = m_controls.Get<QToolButton>(spec.dropId);
        drop->setArrowType(Qt::DownArrow);
        const RuleList list = spec.list;
        connect(drop, &QToolButton::clicked, this, [this, list] { OnDrop(list); });
    }
    connect(m_controls.Get<QPushButton>(Id::kFilterAdd), &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_controls.Get<QPushButton>(Id::kFilterDelete), &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_controls.Get<QPushButton>(Id::kFilterRemoveAll), &QPushButton::clicked, this, [this] { OnRemoveAll(); });
    Refresh();
    return true;
}

void CFilterDlg::FillList(QListWidget& list, const std::vector<std::string>& entries, bool editable)
{
    list.clear();
    // A list one entry high shows exactly one entry, without a squeezed scroll bar.
    const int viewportHeight = list.contentsRect().height();
    // With a font 16 pixels high the limit is 32: a box 20 pixels high inside counts as one row,
    // one of 40 does not.
    const bool oneRow = viewportHeight < 2 * list.fontMetrics().height();
    if (oneRow) {
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    for (const std::string& entry : entries) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry), &list);
        if (editable)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (oneRow)
            item->setSizeHint(QSize(0, viewportHeight));
    }
}

// Rebuilds the lists from m_state, which deletes the old items: selections and item pointers taken
// earlier are lost.
void CFilterDlg::Refresh()
{
    const bool open = m_state.EditorOpen();
    for (const RuleListSpec& spec : RuleListSpecs()) {
        QListWidget* list = ListOf(spec.list);
        FillList(*list, m_state.Entries(spec.list), false);
        list->setVisible(!open);
    }
    FillList(*EditorList(), m_state.EditorEntries(), true);
    EditorList()->setVisible(open);
    m_controls.Find(Id::kFilterAdd)->setEnabled(m_state.AddEnabled());
    m_controls.Find(Id::kFilterDelete)->setEnabled(m_state.DeleteEnabled());
    m_controls.Find(Id::kFilterRemoveAll)->setEnabled(m_state.RemoveAllEnabled());
}

void CFilterDlg::OnDrop(RuleList list)
{
    // An open label edit has to end before Refresh deletes the item it belongs to.
    m_delegate->Finish();
    m_state.Drop(list);
    Refresh();
}

void CFilterDlg::OnAdd()
{
    m_delegate->Finish();
    const int row = m_state.Add();
    Refresh();
    // Selected only now, since Refresh has just replaced the items.
    EditorList()->setCurrentRow(row);
}

void CFilterDlg::OnDelete()
{
    m_delegate->Finish();
    const QList<QListWidgetItem*> selected = EditorList()->selectedItems();
    if (selected.isEmpty())
        return;
    // The row is looked up before Refresh, which deletes the selected item. With several selected,
    // only the first is removed.
    m_state.Delete(EditorList()->row(selected.front()));
    Refresh();
}

void CFilterDlg::OnRemoveAll()
{
    m_state.RemoveAll();
    Refresh();
}

void CFilterDlg::OnEditorClick(const QPoint& pos)
{
    QListWidget* editor = EditorList();
    const QModelIndex index = editor->indexAt(pos);
    m_delegate->Finish();
    // Set after Finish, because OnLabelEditEnded resets m_labelItem to -1. A click below the last
    // entry gives an invalid index, so no edit starts.
    m_labelItem = index.isValid() ? index.row() : -1;
    if (m_labelItem >= 0)
        editor->editItem(editor->item(m_labelItem));
}

void CFilterDlg::OnLabelEditEnded(int row, const QString& text)
{
    if (row < 0)
        return;
    // The text goes into m_state as well as the item; otherwise the next Refresh would bring the
    // old text back.
    m_state.SetEditorEntry(row, text.toStdString());
    if (QListWidgetItem* item = EditorList()->item(row))
        item->setText(text);
    m_labelItem = -1;
}

bool CFilterDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditorList()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            OnEditorClick(mouse->position().toPoint());
    }
    return COptionSubDlg::eventFilter(watched, event);
}

// Each OK sets the flag afresh; OnEndPage reads it to avoid writing the files a second time, then
// clears it.
bool CFilterDlg::DoDataExchange()
{
    // OK writes the files here, so a file that cannot be written keeps the dialog open.
    m_savedForOk = SaveRuleFiles();
    return m_savedForOk;
}

void CFilterDlg::OnEndPage(int code)
{
    if (code == kIdOk && !m_savedForOk)
        OnApply();
    m_savedForOk = false;
}

void CFilterDlg::OnApply()
{
    SaveRuleFiles();
}

bool CFilterDlg::SaveRuleFiles()
{
    m_delegate->Finish();
    // The editor is closed even when a write fails below, and Refresh brings the rule lists back
    // into view.
    if (m_state.EditorOpen()) {
        m_state.CloseEditor();
        Refresh();
    }
    QString failures;
    // A failed file does not stop the loop, so one refusal names every file that failed and the
    // others are still written.
    for (const RuleListSpec& spec : RuleListSpecs()) {
        const std::string path = RuleFilePath(spec.fileName);
        std::string error;
        if (!WriteRuleFile(path, RuleFileBytes(spec, m_state.Entries(spec.list)), &error))
            failures += QStringLiteral("\n%1: %2").arg(QDir::current().absoluteFilePath(QString::fromStdString(path)),
                                                       QString::fromStdString(error));
    }
    if (failures.isEmpty())
        return true;
    // The lists keep what the user entered; the files keep what they held.
    Refuse(QStringLiteral("These rule files could not be written, so they keep their old rules:") + failures);
    return false;
}
