// The options dialog's pages: the tree, lazy page windows, the deferred page switch, Apply, OK and Cancel.
#include "ui/options/COptionDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "ui/controls/CCaptionStatic.h"
#include "ui/options/COptionSubDlg.h"
#include "resources/OptionResourceIds.h"
#include "resources/DialogTemplateTable.h"
#include "resources/ResourceBuilder.h"

namespace {

// Underlines the item under the pointer, as a hot-tracking tree does.
class HotTrackDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills the option from the model, font included, so the underline is added
    // after it or could be overwritten.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_MouseOver)
            option->font.setUnderline(true);
    }
};

}  // namespace

COptionDlg::COptionDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

COptionDlg::~COptionDlg()
{
    qApp->removeEventFilter(this);
    // The pages belong to the opener: their windows leave with the dialog, the objects stay.
    for (const auto& entry : m_pages)
        if (entry->page != nullptr && entry->page->parent() == this) {
            entry->page->hide();
            // Still a child, the page would be deleted by QWidget's destructor and the opener left
            // with a dangling pointer.
            entry->page->setParent(nullptr);
        }
}

// Pages are accepted only until Create, since the tree is built from m_pages once. Add a parent
// before its children: OnInitDialog looks parents up among the items made so far and puts a child
// without one at the top level. A null page gives an entry with a caption that cannot be shown.
bool COptionDlg::AddPage(COptionSubDlg* page, const QString& caption, COptionSubDlg* parent)
{
    if (m_created)
        return false;
    // Held by pointer, so an entry keeps its address while the vector grows; the tree items store
    // that address.
    m_pages.push_back(std::make_unique<OptionPageEntry>(OptionPageEntry{page, parent, caption}));
    return true;
}

int COptionDlg::DoModal()
{
    Create();
    return exec() == QDialog::Accepted ? kIdOk : kIdCancel;
}

void COptionDlg::Create()
{
    if (m_created)
        return;
    // Set before OnInitDialog, so a nested call returns at once and AddPage refuses.
    m_created = true;
    OnInitDialog();
}

bool COptionDlg::OnInitDialog()
{
    const DialogTemplate& dialogTemplate = *FindDialogTemplate(OptionId::kOptionsDialog);
    ResourceBuilder::ApplyDialogTemplate(*this, dialogTemplate);
    setFixedSize(size());
    m_controls.Build(*this, dialogTemplate, font());

    m_tree = m_controls.Get<QTreeWidget>(OptionId::kPageTree);
    m_tree->setMouseTracking(true);
    m_tree->setItemDelegate(new HotTrackDelegate(m_tree));
    m_tree->setRootIsDecorated(false);

    // The page area: the frame's rectangle shrunk by 2 pixels on every side.
    QWidget* frame = m_controls.Find(OptionId::kPageFrame);
    m_pageRect = frame->geometry().adjusted(2, 2, -2, -2);
    setWindowTitle(m_title);

    m_banner = new CCaptionStatic(this);
    m_banner->setObjectName(QStringLiteral("c%1").arg(OptionId::kBanner));
    m_banner->setGeometry(m_controls.Pixels(*dialogTemplate.Control(OptionId::kBanner)));
    m_banner->m_textColour = m_banner->CaptionTextColour();
    m_banner->m_fontWeight = 700;
    m_banner->m_fontHeight = 14;
    m_banner->m_faceName = QStringLiteral("Verdana");
    m_banner->m_bannerText = m_bannerText;

    for (const auto& entry : m_pages) {
        QTreeWidgetItem* parentItem = nullptr;
        if (entry->parent != nullptr) {
            const auto found = m_treeItems.find(entry->parent);
            if (found != m_treeItems.end())
                parentItem = found->second;
        }
        auto* item = parentItem != nullptr ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        item->setText(0, entry->caption);
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(entry.get())));
        if (entry->page != nullptr)
            m_treeItems[entry->page] = item;
    }
    m_tree->expandAll();
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnTreeSelection(current); });

    auto* ok = m_controls.Get<QPushButton>(OptionId::kOk);
    auto* apply = m_controls.Get<QPushButton>(OptionId::kApply);
    auto* cancel = m_controls.Get<QPushButton>(OptionId::kCancel);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(apply, &QPushButton::clicked, this, [this] { ApplyAll(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    // Key presses go to the focused control, not to the dialog, so the filter sits on the
    // application and eventFilter picks out this dialog's own.
    qApp->installEventFilter(this);

    if (m_startPage == nullptr) {
        if (ShowPage(0))
            m_currentPage = 0;
    } else {
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            if (m_pages[i]->page == m_startPage) {
                if (ShowPage(static_cast<int>(i)))
                    m_currentPage = static_cast<int>(i);
                break;
            }
        }
    }
    return true;
}

// Hides the page named by m_currentPage, then shows the one at index, creating its window on first
// use. The old page goes before index is checked, so a false result leaves the page area and the
// banner empty. Callers set m_currentPage afterwards, because its old value is needed here for the
// hiding.
bool COptionDlg::ShowPage(int index)
{
    m_banner->SetText(QString());
    if (m_currentPage >= 0 && static_cast<std::size_t>(m_currentPage) < m_pages.size()) {
        COptionSubDlg* current = m_pages[static_cast<std::size_t>(m_currentPage)]->page;
        if (current != nullptr && current->HasWindow())
            current->hide();
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_pages.size())
        return false;
    const OptionPageEntry& entry = *m_pages[static_cast<std::size_t>(index)];
    if (entry.page == nullptr)
        return false;
    m_banner->SetText(entry.caption);
    // A page never visited has no window, and ApplyAll, OnOK and OnCancel pass it by.
    if (!entry.page->HasWindow() && entry.page->Create(*this))
        PlacePageInTabOrder(*entry.page);
    if (entry.page->HasWindow()) {
        entry.page->setGeometry(m_pageRect);
        entry.page->show();
        entry.page->raise();
        entry.page->GiveFocus();
    }
    const auto item = m_treeItems.find(entry.page);
    m_tree->setCurrentItem(item != m_treeItems.end() ? item->second : nullptr);
    return true;
}

void COptionDlg::PlacePageInTabOrder(COptionSubDlg& page)
{
    // Tab order: the tree, the page's controls in their own order, then OK, Apply and Cancel.
    std::vector<QWidget*> chain;
    // The focus chain is a ring, so the walk ends at the first widget outside the page or back at
    // the page. The controls are collected before setTabOrder below rearranges the chain being
    // walked.
    for (QWidget* next = page.nextInFocusChain(); next != &page && page.isAncestorOf(next); next = next->nextInFocusChain())
        if (next->focusPolicy() & Qt::TabFocus)
            chain.push_back(next);
    // For a page with controls A and B the calls link tree to A, A to B, B to OK, OK to Apply and
    // Apply to Cancel; a page without any links the tree to OK.
    QWidget* previous = m_tree;
    for (QWidget* control : chain) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
    for (const int id : {OptionId::kOk, OptionId::kApply, OptionId::kCancel}) {
        QWidget* button = m_controls.Find(id);
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

void COptionDlg::OnTreeSelection(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return;
    const auto* entry = static_cast<const OptionPageEntry*>(item->data(0, Qt::UserRole).value<void*>());
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].get() != entry)
            continue;
        // The queued call carries the index by value, and Qt drops it if the dialog is destroyed
        // first.
        const int index = static_cast<int>(i);
        // The switch runs later, out of the tree's own selection handling.
        if (index != m_currentPage)
            QMetaObject::invokeMethod(this, [this, index] { OnShowPage(index); }, Qt::QueuedConnection);
        return;
    }
}

void COptionDlg::OnShowPage(int index)
{
    if (ShowPage(index))
        m_currentPage = index;
}

bool COptionDlg::ActivatePage(COptionSubDlg* page)
{
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->page == page) {
            ShowPage(static_cast<int>(i));
            m_currentPage = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// Pages are saved independently: one that refuses in OnApply does not keep the next from being
// called.
void COptionDlg::ApplyAll()
{
    for (const auto& entry : m_pages)
        if (entry->page != nullptr && entry->page->HasWindow())
            entry->page->OnApply();
}

// Runs in two passes. Pages with a window first take part in DoDataExchange, and the first refusal
// brings that page to the front and keeps the dialog open before any page's OnOK has run. Only
// when none refuses does the second pass call OnOK. CFilterDlg writes its files in the first pass.
void COptionDlg::OnOK()
{
    for (const auto& entry : m_pages) {
        if (entry->page != nullptr && entry->page->HasWindow() && !entry->page->DoDataExchange()) {
            ActivatePage(entry->page);
            return;
        }
    }
    for (const auto& entry : m_pages)
        if (entry->page != nullptr && entry->page->HasWindow())
            entry->page->OnOK();
    done(QDialog::Accepted);
}

void COptionDlg::OnCancel()
{
    for (const auto& entry : m_pages)
        if (entry->page != nullptr && entry->page->HasWindow())
            entry->page->OnCancel();
    // done() ends the dialog directly; reject() is overridden to call OnCancel and would come
    // straight back here.
    done(QDialog::Rejected);
}

void COptionDlg::reject()
{
    // The window's close button and the window menu's Close end the dialog as Cancel does.
    OnCancel();
}

// True swallows the key, so Escape does not reach QDialog, which would reject the dialog on it.
bool COptionDlg::PreTranslateMessage(QKeyEvent& key)
{
    return key.key() == Qt::Key_Escape;
}

// Delivers a copy of the key to one control. While m_keyTarget is set, eventFilter lets the target
// have the key and stops it at other widgets of the dialog; it is cleared as soon as sendEvent,
// which runs at once, returns.
void COptionDlg::SendKeyTo(QWidget& target, const QKeyEvent& key)
{
    QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                   static_cast<quint16>(key.count()));
    m_keyTarget = &target;
    QCoreApplication::sendEvent(&target, &copy);
    m_keyTarget = nullptr;
}

bool COptionDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    // isAncestorOf holds only within one window, so keys in a message box or file dialog opened
    // over this one pass untouched.
    if (widget != this && !isAncestorOf(widget))
        return QDialog::eventFilter(watched, event);
    // A key sent to one editor goes to it alone: the parents it would pass on to never see it.
    if (m_keyTarget != nullptr)
        return widget != m_keyTarget;
    auto& key = static_cast<QKeyEvent&>(*event);
    // Every page between the receiver and the dialog looks at the key first, then the dialog.
    for (QWidget* step = widget; step != nullptr && step != this; step = step->parentWidget())
        if (auto* page = qobject_cast<COptionSubDlg*>(step); page != nullptr && page->PreTranslateMessage(key))
            return true;
    return PreTranslateMessage(key);
}
