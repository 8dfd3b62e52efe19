// The page base: creating the window from the template, OK and Cancel, and Escape and Enter in a page.
#include "ui/options/COptionSubDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

#include "ui/options/COptionDlg.h"
#include "resources/ResourceBuilder.h"
#include "resources/DialogTemplateTable.h"

COptionSubDlg::COptionSubDlg(int templateId, QWidget* /*parent*/) : QWidget(nullptr), m_templateId(templateId)
{
    hide();
}

COptionSubDlg::~COptionSubDlg() = default;

bool COptionSubDlg::Create(COptionDlg& dialog)
{
    if (m_created)
        return true;
    const DialogTemplate* pageTemplate = FindDialogTemplate(m_templateId);
    if (pageTemplate == nullptr)
        return false;
    m_dialog = &dialog;
    setParent(&dialog, Qt::Widget);
    const QFont font = ResourceBuilder::DialogFont(*pageTemplate);
    setFont(font);
    resize(ResourceBuilder::ToPixels(font, pageTemplate->width, pageTemplate->height));
    m_controls.Build(*this, *pageTemplate, font);
    m_created = true;
    OnInitDialog();
    return true;
}

bool COptionSubDlg::OnInitDialog()
{
    return true;
}

bool COptionSubDlg::DoDataExchange()
{
    return true;
}

bool COptionSubDlg::PreTranslateMessage(QKeyEvent& key)
{
    if (key.key() == Qt::Key_Escape)
        return true;
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        // An editor that wants Return (an in-place label editor) gets the key itself, and only it;
        // any other control leaves it to the options dialog, whose default button is OK.
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && isAncestorOf(focus) && focus->property("wantReturn").toBool() &&
            qobject_cast<QLineEdit*>(focus) != nullptr && m_dialog != nullptr) {
            m_dialog->SendKeyTo(*focus, key);
            return true;
        }
    }
    return false;
}

void COptionSubDlg::OnOK()
{
    OnEndPage(kIdOk);
    hide();
}

void COptionSubDlg::OnCancel()
{
    OnEndPage(kIdCancel);
    hide();
}

void COptionSubDlg::OnEndPage(int /*code*/) {}

void COptionSubDlg::OnApply() {}

void COptionSubDlg::Refuse(const QString& text)
{
    if (m_refusal) {
        m_refusal(text);
        return;
    }
    QWidget* owner = m_dialog != nullptr ? static_cast<QWidget*>(m_dialog) : this;
    QMessageBox box(QMessageBox::Warning, owner->windowTitle(), text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void COptionSubDlg::GiveFocus()
{
    QWidget* last = focusWidget();
    if (last != nullptr && last != this && isAncestorOf(last) && last->isVisibleTo(this) && last->isEnabled()) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The first of the page's controls in the window's tab order.
    QWidget* start = window();
    for (QWidget* next = start->nextInFocusChain(); next != nullptr && next != start; next = next->nextInFocusChain()) {
        if (isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(this) && next->isEnabled()) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}
