// The in-place label editor of a list: an edit box that wants Return, and the end of each edit with its text.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>


class LabelEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Ends the edit under way, keeping its text.
    void Finish();
    QLineEdit* OpenEditor() const { return m_editor; }

signals:
    // An edit ended, however it ended, with the editor's text.
    void labelEditEnded(int row, const QString& text);

private:
    void OnCloseEditor(QWidget* editor);

    mutable QPointer<QLineEdit> m_editor;
    mutable bool m_connected = false;
};
