// The options dialog: a page tree, the caption banner, the page area, OK, Apply and Cancel.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QDialog>
#include <QRect>
#include <QString>

#include "ui/options/TemplateControls.h"

class CCaptionStatic;
class COptionSubDlg;
class QKeyEvent;
class QTreeWidget;
class QTreeWidgetItem;

struct OptionPageEntry {
    COptionSubDlg* page = nullptr;    // not owned: the opener owns the pages and outlives the dialog
    COptionSubDlg* parent = nullptr;  // the page whose tree item holds this one; null: the root
    QString caption;
};

class COptionDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    explicit COptionDlg(QWidget* parent = nullptr);
    ~COptionDlg() override;

    // Appends a page; refused (false) once the dialog's window exists.
    bool AddPage(COptionSubDlg* page, const QString& caption, COptionSubDlg* parent = nullptr);
    void SetTitle(const QString& title) { m_title = title; }
    void SetBannerText(const QString& text) { m_bannerText = text; }
    void SetStartPage(COptionSubDlg* page) { m_startPage = page; }

    // Creates the window (once) and runs it modally: IDOK or IDCANCEL.
    int DoModal();
    // Creates the window and its start page without running it (the modal run does this first).
    void Create();
    bool WindowExists() const { return m_created; }

    bool ShowPage(int index);
    bool ActivatePage(COptionSubDlg* page);
    virtual void ApplyAll();

    // OK: every page that has a window takes its data first, then saves; Cancel saves nothing.
    virtual void OnOK();
    virtual void OnCancel();
    // Key handling before the focused control sees a key press: Escape is discarded.
    virtual bool PreTranslateMessage(QKeyEvent& key);

    // Delivers key to target only, as a character for an editor that wants it.
    void SendKeyTo(QWidget& target, const QKeyEvent& key);

    int CurrentPage() const { return m_currentPage; }
    const std::vector<std::unique_ptr<OptionPageEntry>>& Pages() const { return m_pages; }
    QRect PageRect() const { return m_pageRect; }
    CCaptionStatic* Banner() const { return m_banner; }
    QTreeWidget* Tree() const { return m_tree; }

    void reject() override;

protected:
    virtual bool OnInitDialog();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTreeSelection(QTreeWidgetItem* item);
    void OnShowPage(int index);
    void PlacePageInTabOrder(COptionSubDlg& page);

    TemplateControls m_controls;
    CCaptionStatic* m_banner = nullptr;
    QTreeWidget* m_tree = nullptr;
    COptionSubDlg* m_startPage = nullptr;
    std::vector<std::unique_ptr<OptionPageEntry>> m_pages;
    QRect m_pageRect;
    QString m_title = QStringLiteral("Untitled");
    QString m_bannerText;
    int m_currentPage = -1;
    std::map<const COptionSubDlg*, QTreeWidgetItem*> m_treeItems;
    bool m_created = false;
    QWidget* m_keyTarget = nullptr;  // while SendKeyTo delivers a key: its only receiver
};
