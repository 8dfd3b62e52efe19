// The base of every option page: its template, its lazily created window, saving on OK and its keys.
#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/options/TemplateControls.h"

class COptionDlg;
class QKeyEvent;

class COptionSubDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    // The parent argument is not used: the page's parent is the options dialog that creates its window.
    explicit COptionSubDlg(int templateId, QWidget* parent = nullptr);
    ~COptionSubDlg() override;

    int TemplateId() const { return m_templateId; }

    // Creates the page's window inside dialog from its template and runs OnInitDialog. A page that
    // has no template gets no window. Returns whether the window exists afterwards.
    bool Create(COptionDlg& dialog);
    bool HasWindow() const { return m_created; }

    // The save direction of the data exchange: false refuses the page's data (OK then stays open).
    virtual bool DoDataExchange();
    // Key handling before the focused control sees a key press: true when the key is handled.
    virtual bool PreTranslateMessage(QKeyEvent& key);
    // OnEndPage(IDOK), then the page is hidden; OnEndPage(IDCANCEL), then hidden.
    virtual void OnOK();
    virtual void OnCancel();
    // Called with IDOK or IDCANCEL before the page ends; a page saves on IDOK.
    virtual void OnEndPage(int code);
    // Writes the page's control values to where they live.
    virtual void OnApply();

    // Gives the focus to the control that had it last in this page, else to its first one.
    void GiveFocus();

    const TemplateControls& Controls() const { return m_controls; }

    // Says why the page's data was not taken: a warning box over the dialog, or this function (tests).
    using Refusal = std::function<void(const QString& text)>;
    void SetRefusal(Refusal refusal) { m_refusal = std::move(refusal); }

protected:
    // Shows text through the refusal (a warning box by default).
    void Refuse(const QString& text);
    // Loads the page's values into its controls once they exist.
    virtual bool OnInitDialog();
    // The dialog that owns the window; null before Create.
    COptionDlg* Dialog() const { return m_dialog; }

    TemplateControls m_controls;

private:
    int m_templateId;
    bool m_created = false;
    COptionDlg* m_dialog = nullptr;
    Refusal m_refusal;
};
