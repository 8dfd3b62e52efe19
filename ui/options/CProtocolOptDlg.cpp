// The catalogue editor: one row per protocol number, an edit box and a DLL button laid over the clicked cell.
#include "ui/options/CProtocolOptDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include "protocols/CProtocolCatalog.h"
#include "protocols/SharedLibraryFile.h"
#include "settings/CSettingsStore.h"
#include "resources/OptionResourceIds.h"
#include "settings/SettingKeys.h"
#include "resources/DialogTemplateTable.h"

namespace Id = OptionId;

namespace {

// The DLL cells are filled by the select button and the file chooser. The edit box serves columns
// 1, 2, 4 and 5, and column 0 holds the fixed protocol number.
constexpr int kDllColumn = 3;

CProtocolCatalog Catalog(const std::string& path)
{
    return path.empty() ? CProtocolCatalog() : CProtocolCatalog(path);
}

}  // namespace

// The index in rows is the key in the catalogue: rows[17] is written under "17". The caller must
// therefore pass the rows unsorted and without gaps, with an empty entry for a number that has no
// text.
void SaveProtocolRows(const std::string& catalogPath, const std::vector<ProtocolEntry>& rows)
{
    const CProtocolCatalog catalog = Catalog(catalogPath);
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const ProtocolEntry& entry = rows[n];
        if (entry.Name.empty() && entry.Description.empty() && entry.DLL.empty() && entry.RFC.empty() &&
            entry.URL.empty())
            continue;
        catalog.SetEntry(std::to_string(n), entry);
    }
}

CProtocolOptDlg::CProtocolOptDlg(QWidget* parent, std::string catalogPath, FileChooser chooser)
    : COptionSubDlg(Id::kProtocolPage, parent), m_catalogPath(std::move(catalogPath)), m_chooser(std::move(chooser))
{
}

QTableWidget* CProtocolOptDlg::List() const
{
    return m_list;
}

// The box is made from the template, so it can be used only after Create has built the page's
// controls.
QLineEdit* CProtocolOptDlg::CellEditor() const
{
    return m_controls.Get<QLineEdit>(Id::kProtocolCellEdit);
}

QPushButton* CProtocolOptDlg::SelectButton() const
{
    return m_controls.Get<QPushButton>(Id::kProtocolSelectDll);
}

// Runs from Create once the template's controls are built. The table is made here in code, takes
// its place from the template's list entry, and is filled before the filters and signals are
// connected.
bool CProtocolOptDlg::OnInitDialog()
{
    // The pointer is not null here: Create has looked up the same template id and stops before
    // this call when there is none.
    const DialogTemplate& page = *FindDialogTemplate(Id::kProtocolPage);
    m_list = new QTableWidget(kRows, 6, this);
    m_list->setObjectName(QStringLiteral("c%1").arg(Id::kProtocolList));
    m_list->setGeometry(m_controls.Pixels(*page.Control(Id::kProtocolList)));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own cell editors stay closed, because this page lays its own edit box or button over
    // the cell.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    // Row n must stay protocol n: OnApply reads the cells by row index, so a sorted table would
    // save entries under the wrong numbers.
    m_list->setSortingEnabled(false);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    const char* titles[] = {"Number", "Name", "Description", "DLL", "RFC", "URL"};
    const int widths[] = {50, 100, 200, 100, 100, 200};
    for (int column = 0; column < 6; ++column) {
        auto* header = new QTableWidgetItem(QString::fromLatin1(titles[column]));
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_list->setHorizontalHeaderItem(column, header);
        m_list->setColumnWidth(column, widths[column]);
    }
    // The list comes first in the tab order, as in the template.
    QWidget::setTabOrder(m_list, m_controls.Find(Id::kProtocolWindowsList));
    CellEditor()->hide();
    SelectButton()->hide();
    // A push button in a QDialog is auto-default, and with the focus it would take Enter over from
    // the dialog's default button.
    SelectButton()->setAutoDefault(false);
    // The table was created after the template's controls and so lies above them; without raising,
    // the box and the button would be hidden behind it.
    CellEditor()->raise();
    SelectButton()->raise();

    m_controls.Get<QCheckBox>(Id::kProtocolWindowsList)->setChecked(CSettingsStore().GetBool(SettingKey::kUseWindowsProtocol));
    const CProtocolCatalog catalog = Catalog(m_catalogPath);
    for (int n = 0; n < kRows; ++n) {
        const ProtocolEntry entry = catalog.GetEntry(std::to_string(n));
        SetCell(n, 0, QString::number(n));
        // The order must match columns 1 to 5, since column c shows texts[c - 1].
        const std::string* texts[] = {&entry.Name, &entry.Description, &entry.DLL, &entry.RFC, &entry.URL};
        for (int column = 1; column <= 5; ++column)
            SetCell(n, column, QString::fromStdString(*texts[column - 1]));
    }

    // Clicks in the cells arrive at the table's viewport, not at the table itself, so the filter
    // has to sit there.
    m_list->viewport()->installEventFilter(this);
    CellEditor()->installEventFilter(this);
    // The editor covers its cell; when the cells move under it, the edit is taken first.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FinishEditing(); });
    connect(m_list->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { FinishEditing(); });
    connect(SelectButton(), &QPushButton::clicked, this, [this] { OnSelectDll(); });
    connect(m_controls.Get<QCheckBox>(Id::kProtocolWindowsList), &QCheckBox::clicked, this, [this] { FinishEditing(); });
    return true;
}

// Creates the cell's item on first use, without the editable flag; later calls only replace its
// text.
void CProtocolOptDlg::SetCell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = m_list->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_list->setItem(row, column, item);
    }
    item->setText(text);
}

std::string CProtocolOptDlg::CellText(int row, int column) const
{
    const QTableWidgetItem* item = m_list->item(row, column);
    return item != nullptr ? item->text().toStdString() : std::string();
}

// Ends an edit in the box, and does nothing but hide the overlays when no text cell is open. It
// can be called repeatedly: by a click, a scroll, a key, a lost focus or OnApply.
void CProtocolOptDlg::TakeEdit()
{
    SelectButton()->hide();
    // The DLL column is left out because the box holds none of its text; its row and column stay
    // set for OnSelectDll.
    if (m_editRow >= 0 && (m_editColumn == 1 || m_editColumn == 2 || m_editColumn == 4 || m_editColumn == 5)) {
        SetCell(m_editRow, m_editColumn, CellEditor()->text());
        // Reset before the box is hidden: hiding a focused box sends FocusOut, which calls
        // TakeEdit again, and that second call must not write the cleared box into the cell.
        m_editRow = -1;
        m_editColumn = -1;
        CellEditor()->clear();
    }
    CellEditor()->hide();
}

void CProtocolOptDlg::FinishEditing()
{
    TakeEdit();
    SelectButton()->hide();
}

// Ends the edit in progress, then opens the overlay for the clicked cell. A click on the number
// column or outside the cells only ends the edit.
void CProtocolOptDlg::OnListClick(const QPoint& pos)
{
    // Must come before m_editRow and m_editColumn change, or the old text would land in the newly
    // clicked cell.
    TakeEdit();
    SelectButton()->hide();
    const QModelIndex index = m_list->indexAt(pos);
    if (m_list->selectedItems().isEmpty() || !index.isValid() || index.column() < 1 || index.column() > 5)
        return;
    m_editRow = index.row();
    m_editColumn = index.column();
    // The cell one pixel larger each way, cut to the visible part of the list so that the overlay
    // never lies over the scroll bars.
    const QRect cell = m_list->visualRect(index).adjusted(0, 0, 1, 1) & m_list->viewport()->rect();
    // The overlays are placed in page coordinates, while the cell is in those of the viewport.
    // With a viewport 400 pixels wide and no scrolling, the DLL cell starts at 50 + 100 + 200 =
    // 350, so its button is cut to 50 pixels.
    const QRect rect(m_list->viewport()->mapTo(this, cell.topLeft()), cell.size());
    if (m_editColumn == kDllColumn) {
        SelectButton()->setGeometry(rect);
        SelectButton()->raise();
        SelectButton()->show();
        SelectButton()->setFocus(Qt::MouseFocusReason);
        return;
    }
    QLineEdit* editor = CellEditor();
    editor->setGeometry(rect);
    // The box starts with the cell's present text, so leaving it untouched writes the same text
    // back.
    editor->setText(QString::fromStdString(CellText(m_editRow, m_editColumn)));
    editor->raise();
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
}

// Asks for a file for the DLL cell opened by OnListClick. When the user cancels or the file is
// refused, path still holds the old text and the cell is written back unchanged.
void CProtocolOptDlg::OnSelectDll()
{
    CellEditor()->hide();
    if (m_editRow >= 0 && m_editColumn == kDllColumn) {
        QString path = QString::fromStdString(CellText(m_editRow, m_editColumn));
        const FileRequest request{QStringLiteral("Select dll file"),
                                  QStringLiteral("DLL File (*.so);;All Files (*)"), QStringLiteral("so"), false};
        // Copied before the chooser runs its own event loop, so the answer goes to this row
        // whatever m_editRow holds by then.
        const int row = m_editRow;
        if (const std::optional<QString> chosen = m_chooser(this, request)) {
            // A file that is no shared library is refused; the cell keeps what it named before.
            const std::string problem = SharedLibraryProblem(chosen->toStdString());
            if (problem.empty())
                path = *chosen;
            else
                Refuse(QStringLiteral("%1 cannot be a plug-in: %2.").arg(*chosen, QString::fromStdString(problem)));
        }
        SetCell(row, kDllColumn, path);
        m_editRow = -1;
        m_editColumn = -1;
    }
    SelectButton()->hide();
}

// While an overlay is open, Enter and Escape only close it, and both keep the typed text.
// Returning true stops the key there, so this Enter does not also press the dialog's OK; the next
// one goes to the base class.
bool CProtocolOptDlg::PreTranslateMessage(QKeyEvent& key)
{
    const bool ends = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape;
    if (ends && (SelectButton()->isVisible() || CellEditor()->isVisible())) {
        FinishEditing();
        return true;
    }
    return COptionSubDlg::PreTranslateMessage(key);
}

bool CProtocolOptDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The release is used because the press has already selected the row, which OnListClick
    // checks. The event is passed on afterwards, so the table still handles it.
    if (m_list != nullptr && watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            OnListClick(mouse->position().toPoint());
    } else if (watched == CellEditor() && event->type() == QEvent::FocusOut) {
        TakeEdit();
    }
    return COptionSubDlg::eventFilter(watched, event);
}

// Cancel writes nothing: the edits live only in the table until OnApply copies them to the
// settings and the catalogue.
void CProtocolOptDlg::OnEndPage(int code)
{
    if (code == kIdOk)
        OnApply();
}

void CProtocolOptDlg::OnApply()
{
    // Text still in the open box belongs to no cell yet; without this step it would be missing
    // from the rows read below.
    FinishEditing();
    CSettingsStore().SetBool(SettingKey::kUseWindowsProtocol, m_controls.Get<QCheckBox>(Id::kProtocolWindowsList)->isChecked());
    // One entry for each protocol number from 0 to 255, blank rows included, so that the index
    // stays the number.
    std::vector<ProtocolEntry> rows(kRows);
    for (int n = 0; n < kRows; ++n)
        rows[static_cast<std::size_t>(n)] = {CellText(n, 1), CellText(n, 2), CellText(n, 3), CellText(n, 4), CellText(n, 5)};
    SaveProtocolRows(m_catalogPath, rows);
}
