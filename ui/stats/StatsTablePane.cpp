// The table pane: model, sort proxy, view, copy and CSV saving.
#include "ui/stats/StatsTablePane.h"

#include <set>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/stats/ShareBarDelegate.h"
#include "ui/stats/StatsTableModel.h"

StatsTablePane::StatsTablePane(int barColumn, QWidget* parent) : QWidget(parent), m_barColumn(barColumn)
{
    m_model = new StatsTableModel(this);
    // The proxy sorts while the model keeps the rows in their given order. Row numbers from the
    // view are thus proxy rows and must go through mapToSource before they index the table.
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(StatsTableModel::kSortRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);

    m_view = new QTableView(this);
    m_view->setModel(m_proxy);
    // Unsorted until a heading is clicked: the rows come ranked, the busiest first.
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
    // Enabling sorting sorts at once by the heading's current indicator, so the indicator has to
    // be set to -1 before this call.
    m_view->setSortingEnabled(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    // The view doesn't take ownership of a column delegate; making the view its parent gets it
    // deleted.
    if (barColumn >= 0)
        m_view->setItemDelegateForColumn(barColumn, new ShareBarDelegate(m_view));

    auto* copy = new QAction(tr("&Copy"), m_view);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while this table has the focus. Several panes share one window, and
    // a wider context would make Ctrl+C ambiguous between them.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &StatsTablePane::CopySelection);
    m_view->addAction(copy);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_save = new QPushButton(tr("Save as CSV..."), this);
    connect(m_save, &QPushButton::clicked, this, &StatsTablePane::OnSave);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
}

void StatsTablePane::SetTable(const StatsTable& table)
{
    // Keys are copied as strings because old refers to the model's own table, which the SetTable
    // call below replaces. Row numbers would not do, as a key may come back at another rank.
    std::set<std::string> selected;
    const StatsTable& old = m_model->Table();
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
        const int row = m_proxy->mapToSource(index).row();
        if (row >= 0 && static_cast<std::size_t>(row) < old.rows.size())
            selected.insert(old.Key(static_cast<std::size_t>(row)));
    }
    // The current row is kept apart from the selection, since either can exist without the other.
    // An empty string means there is none to restore.
    std::string current;
    if (const QModelIndex index = m_proxy->mapToSource(m_view->currentIndex());
        index.isValid() && static_cast<std::size_t>(index.row()) < old.rows.size())
        current = old.Key(static_cast<std::size_t>(index.row()));
    const int scroll = m_view->verticalScrollBar()->value();

    m_model->SetTable(table, m_barColumn);

    QItemSelection selection;
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        const std::string key = table.Key(row);
        const QModelIndex source = m_model->index(static_cast<int>(row), 0);
        // The range spans the first to the last column, because selectedRows() reports only rows
        // selected in full. Without that, the next refresh would lose the selection. A key that is
        // gone from the new table simply drops out.
        if (selected.count(key) != 0)
            selection.select(m_proxy->mapFromSource(source),
                             m_proxy->mapFromSource(m_model->index(static_cast<int>(row), m_model->columnCount() - 1)));
        // NoUpdate moves the current row without touching the selection, which is applied in one
        // go after the loop.
        if (!current.empty() && key == current)
            m_view->selectionModel()->setCurrentIndex(m_proxy->mapFromSource(source), QItemSelectionModel::NoUpdate);
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // This follows the restoring of the current row, which can itself scroll the view.
    m_view->verticalScrollBar()->setValue(scroll);
    // Columns are fitted once, to the first table that has rows. Later refreshes leave the widths
    // alone, so a width the user has dragged stays.
    if (!m_columnsSized && !table.rows.empty()) {
        m_view->resizeColumnsToContents();
        m_columnsSized = true;
    }
}

const StatsTable& StatsTablePane::Table() const
{
    return m_model->Table();
}

QString StatsTablePane::SelectedText() const
{
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // selectedRows() promises no order, so the rows are sorted by their place in the view before
    // being mapped. If the view shows source rows 4, 0, 2 and all are selected, picked becomes 4,
    // 0, 2.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::size_t> picked;
    for (const QModelIndex& index : rows)
        picked.push_back(static_cast<std::size_t>(m_proxy->mapToSource(index).row()));
    return QString::fromStdString(TabText(m_model->Table(), picked));
}

void StatsTablePane::CopySelection() const
{
    const QString text = SelectedText();
    // With nothing selected the clipboard keeps what it holds.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool StatsTablePane::SaveCsv(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit, so a
    // failed save leaves an existing file as it was. The rows go out in the model's order,
    // whatever the view's sorting or selection.
    QSaveFile file(path);
    const std::string text = CsvText(m_model->Table());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
        !file.commit()) {
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    return true;
}

void StatsTablePane::OnSave()
{
    const QString name = QString::fromStdString(m_model->Table().name) + QStringLiteral(".csv");
    const QString path = QFileDialog::getSaveFileName(this, tr("Save as CSV"), name, tr("CSV files (*.csv);;All files (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveCsv(path, &error))
        QMessageBox::warning(this, tr("Save as CSV"), tr("%1 could not be written: %2").arg(path, error));
}
