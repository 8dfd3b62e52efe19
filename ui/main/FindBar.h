// The find bar under the packet list: a text, a column, next/previous and the count of matching rows.
#pragma once

#include <cstddef>
#include <optional>

#include <QTimer>
#include <QWidget>

#include "ui/main/MatchCounter.h"
#include "ui/main/RowSearch.h"

class PacketListModel;
class PacketListView;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Searching and counting run in slices of at most kSliceMilliseconds per turn of the event loop, so
// millions of rows never hold the window. Ctrl+F, F3 and Shift+F3 are shortcuts of window.
class FindBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliceMilliseconds = 5;
    static constexpr std::size_t kRowsPerCheck = 256;  // rows examined between two looks at the clock

    FindBar(QWidget& window, PacketListView& list, PacketListModel& model);

    // Shows the bar and puts the focus in its text; Close hides it and gives the focus to the list.
    void Open();
    void Close();
    bool IsOpen() const { return !isHidden(); }
    // Goes to the next or previous matching row (selected and shown), in steps.
    void FindNext();
    void FindPrevious();

    // A search or a count is still running.
    bool Busy() const { return m_work.isActive(); }
    QString NoteText() const;
    QString CountText() const;
    QLineEdit* TextEdit() const { return m_text; }
    QComboBox* ColumnBox() const { return m_column; }

signals:
    // The bar was opened or closed: while it is open the user is looking at a match, so the list
    // does not follow new rows.
    void openChanged(bool open);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    RowMatcher CurrentMatcher() const;
    RowTextReader Reader() const;
    void Search(RowSearch::Direction direction);
    void CriteriaChanged();
    void RestartCount();
    void CancelSearch();
    void Work();
    void ShowFound(std::size_t row);
    void UpdateTexts();

    PacketListView& m_list;
    PacketListModel& m_model;
    QLineEdit* m_text = nullptr;
    QComboBox* m_column = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_previous = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_note = nullptr;
    std::optional<RowSearch> m_search;
    MatchCounter m_counter;
    QTimer m_work;
};
