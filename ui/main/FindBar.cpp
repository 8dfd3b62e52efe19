// The find bar's widgets, shortcuts and the timer that runs searches and counts in slices.
#include "ui/main/FindBar.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

#include "capture/RowStore.h"
#include "ui/main/FindTexts.h"
#include "ui/main/PacketListModel.h"
#include "ui/main/PacketListView.h"

// Lets the user search the packet list and see how many rows match, without blocking the event
// loop. Edits, model changes and shortcuts only set up a search or a counter and start one shared
// timer; Work then advances them batch by batch and refreshes both labels. A running search goes
// before the count, and the timer stops once the count has caught up with the model. A found row
// becomes the list's current row, from which the next search starts.
FindBar::FindBar(QWidget& window, PacketListView& list, PacketListModel& model)
    : QWidget(&window), m_list(list), m_model(model)
{
    setObjectName(QStringLiteral("findBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 3, 7, 3);

    auto* label = new QLabel(tr("Find:"), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("findText"));
    m_text->setClearButtonEnabled(true);
    label->setBuddy(m_text);

    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("findColumn"));
    // Each entry carries its column number, or kAllColumns, as item data; CurrentMatcher and
    // ShowFound read that data, not the entry's position, which is one higher than the column.
    m_column->addItem(tr("All columns"), RowMatcher::kAllColumns);
    for (int column = 0; column < PacketListModel::kColumnCount; ++column)
        m_column->addItem(m_model.headerData(column, Qt::Horizontal).toString(), column);
    m_column->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // Arrows rather than words leave the room to the count and the note in a narrow window.
    const auto makeButton = [this](Qt::ArrowType arrow, const QString& name, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAccessibleName(name);
        button->setToolTip(tip);
        return button;
    };
    m_next = makeButton(Qt::DownArrow, tr("Next"), tr("Next match (Enter, F3)"));
    m_previous = makeButton(Qt::UpArrow, tr("Previous"), tr("Previous match (Shift+F3)"));
    auto* close = new QToolButton(this);
    close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    close->setAutoRaise(true);
    close->setToolTip(tr("Close the find bar (Esc)"));

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("findNote"));
    for (QLabel* text : {m_count, m_note})
        text->setTextFormat(Qt::PlainText);
    // A long note is cut rather than widening the window; its tool tip keeps the whole text.
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_note->setMinimumWidth(1);

    layout->addWidget(label);
    layout->addWidget(m_text);
    layout->addWidget(m_column);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addSpacing(6);
    layout->addWidget(m_count);
    layout->addSpacing(6);
    layout->addWidget(m_note, 1);
    layout->addWidget(close);

    connect(m_next, &QToolButton::clicked, this, &FindBar::FindNext);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::FindPrevious);
    connect(close, &QToolButton::clicked, this, &FindBar::Close);
    connect(m_text, &QLineEdit::textChanged, this, &FindBar::CriteriaChanged);
    // Connected only after the box is filled: adding the first entry changes the current index,
    // and CriteriaChanged would then have run before the labels it clears existed.
    connect(m_column, &QComboBox::currentIndexChanged, this, &FindBar::CriteriaChanged);

    // New rows are counted as they come.
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (IsOpen())
            m_work.start();
    });
    // A Clear ends a running search too; rewritten names only change the count.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &FindBar::CriteriaChanged);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &FindBar::RestartCount);

    // The shortcuts belong to the window because those of a hidden widget do not fire, and these
    // must work while the bar is closed.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &window);
    connect(find, &QShortcut::activated, this, &FindBar::Open);
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), &window);
    connect(next, &QShortcut::activated, this, &FindBar::FindNext);
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &window);
    connect(previous, &QShortcut::activated, this, &FindBar::FindPrevious);

    // A zero interval fires once per turn of the event loop, after pending events, so input and
    // painting get their turn between slices.
    m_work.setInterval(0);
    connect(&m_work, &QTimer::timeout, this, &FindBar::Work);
    // A child widget appears with its parent unless hidden explicitly; this makes the bar start
    // closed, as IsOpen looks at isHidden.
    hide();
}

void FindBar::Open()
{
    // Read before show() changes the answer. Opening an open bar only refocuses and reselects the
    // text, without a second openChanged.
    const bool wasOpen = IsOpen();
    show();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
    if (!wasOpen) {
        // Rows that arrived while the bar was closed did not start the timer, so the count has to
        // catch up now.
        m_work.start();
        emit openChanged(true);
    }
}

void FindBar::Close()
{
    if (!IsOpen())
        return;
    // Only the search is dropped. The counter keeps its progress, so reopening goes on from there
    // unless the criteria changed.
    CancelSearch();
    m_work.stop();
    hide();
    m_list.setFocus(Qt::OtherFocusReason);
    UpdateTexts();
    emit openChanged(false);
}

void FindBar::FindNext()
{
    Search(RowSearch::Direction::Next);
}

void FindBar::FindPrevious()
{
    Search(RowSearch::Direction::Previous);
}

QString FindBar::NoteText() const
{
    return m_note->text();
}

QString FindBar::CountText() const
{
    return m_count->text();
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    // Keys the text box and the column box leave alone reach the bar; taking them here keeps them
    // from the window, where Enter and Esc would close it.
    switch (event->key()) {
    case Qt::Key_Escape:
        Close();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Search((event->modifiers() & Qt::ShiftModifier) ? RowSearch::Direction::Previous : RowSearch::Direction::Next);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

RowMatcher FindBar::CurrentMatcher() const
{
    return RowMatcher(m_text->text().toStdString(), m_column->currentData().toInt());
}

RowTextReader FindBar::Reader() const
{
    // The reader refers to the model's store instead of copying it; Work makes a new one for each
    // slice and does not keep it.
    const RowStore& store = m_model.Store();
    return [&store](std::size_t row, int column) { return store.Text(row, column); };
}

void FindBar::Search(RowSearch::Direction direction)
{
    if (!IsOpen()) {
        // F3 with the bar closed opens it and searches for the last text, if any.
        Open();
        if (m_text->text().isEmpty())
            return;
    }
    // A negative row means that nothing is selected, and the search then gets no starting row.
    const int selected = m_list.SelectedRow();
    const std::optional<std::size_t> current =
        selected >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(selected)) : std::nullopt;
    // Replaces a search still under way. The row count is taken now, while the match counter is
    // given the current count at each step.
    m_search.emplace(CurrentMatcher(), static_cast<std::size_t>(m_model.rowCount()), current, direction);
    m_work.start();
    // Runs the first slice at once, so a nearby match is shown without waiting for the timer.
    Work();
}

void FindBar::CriteriaChanged()
{
    // The search must go first: RestartCount ends in UpdateTexts, which would write the old
    // search's note again.
    CancelSearch();
    RestartCount();
}

void FindBar::RestartCount()
{
    // A new counter starts from nothing with the current text and column. With the bar closed it
    // stays idle until Open starts the timer.
    m_counter = MatchCounter(CurrentMatcher());
    if (IsOpen())
        m_work.start();
    UpdateTexts();
}

void FindBar::CancelSearch()
{
    m_search.reset();
    m_note->clear();
    m_note->setToolTip({});
}

void FindBar::Work()
{
    const RowTextReader read = Reader();
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    while (more && clock.elapsed() < kSliceMilliseconds) {
        // This branch leaves "more" true, so the count waits and the timer cannot stop while a
        // search is unfinished. Once it is found or not found, the rest of the slice goes to
        // counting.
        if (m_search && m_search->Current() == RowSearch::State::Searching) {
            if (m_search->Step(read, kRowsPerCheck) == RowSearch::State::Found)
                ShowFound(m_search->FoundRow());
            continue;
        }
        // Read again at each pass, as the list may have grown since the last slice.
        const auto rows = static_cast<std::size_t>(m_model.rowCount());
        more = !m_counter.Step(read, rows, kRowsPerCheck);
    }
    if (!more)
        m_work.stop();
    UpdateTexts();
}

void FindBar::ShowFound(std::size_t row)
{
    const int column = m_column->currentData().toInt();
    // With one column searched, the index lies in that column, so scrolling brings it into view
    // too; a search of all columns uses the first.
    const QModelIndex index = m_model.index(static_cast<int>(row), column == RowMatcher::kAllColumns ? 0 : column);
    m_list.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list.scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void FindBar::UpdateTexts()
{
    const auto rows = static_cast<std::size_t>(m_model.rowCount());
    // The counted rows are capped at the rows present, so the progress shown cannot exceed 100
    // percent.
    m_count->setText(MatchCountText(m_counter.Matcher().Empty(), m_counter.Matches(),
                                    std::min(m_counter.Counted(), rows), rows));
    // Without a search the note is left alone; CancelSearch has already cleared it.
    if (m_search) {
        m_note->setText(SearchNoteText(*m_search));
        m_note->setToolTip(m_note->text());
    }
}
