// Creates the label edit box and reports the end of every edit with the text the box held.
#include "ui/options/LabelEditDelegate.h"

#include <QLineEdit>

// Supplies a line edit for a list row and reports each editor's end once. createEditor stores the
// row on the editor, closeEditor leads to OnCloseEditor, and Finish sends the same signals by
// hand.
QWidget* LabelEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                         const QModelIndex& index) const
{
    if (!m_connected) {
        auto* self = const_cast<LabelEditDelegate*>(this);
        connect(self, &QAbstractItemDelegate::closeEditor, self, [self](QWidget* editor) { self->OnCloseEditor(editor); });
        m_connected = true;
    }
    auto* editor = new QLineEdit(parent);
    editor->setFrame(true);
    editor->setProperty("wantReturn", true);
    editor->setProperty("row", index.row());
    m_editor = editor;
    return editor;
}

void LabelEditDelegate::Finish()
{
    if (QLineEdit* editor = m_editor) {
        // The commit comes before the close, because the close ends in OnCloseEditor, which lets
        // go of m_editor.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void LabelEditDelegate::OnCloseEditor(QWidget* editor)
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit == nullptr || edit->property("reported").toBool())
        return;
    // A further closeEditor for the same editor stops at this mark.
    edit->setProperty("reported", true);
    if (m_editor == edit)
        m_editor = nullptr;
    emit labelEditEnded(edit->property("row").toInt(), edit->text());
}
