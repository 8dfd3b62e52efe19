// Texts of the find bar.
#include "ui/main/FindTexts.h"

namespace {

// Words the results of counting and searching from plain numbers and a search's state, keeping
// nothing between calls. The count text depends on whether counting has reached the last row, and
// the note on the search's state and whether it wrapped.
QString Rows(std::size_t matches)
{
    return matches == 1 ? QStringLiteral("1 matching row") : QStringLiteral("%1 matching rows").arg(matches);
}

int Percent(std::size_t part, std::size_t whole)
{
    // Integer division rounds down, so 999 of 1000 gives 99. An empty whole counts as done, which
    // also avoids dividing by zero.
    return whole == 0 ? 100 : static_cast<int>(part * 100 / whole);
}

}  // namespace

QString MatchCountText(bool emptyText, std::size_t matches, std::size_t counted, std::size_t rows)
{
    if (emptyText)
        return {};
    // An empty list counts as finished and reads "No matching rows".
    if (counted >= rows)
        return matches == 0 ? QStringLiteral("No matching rows") : Rows(matches);
    return QStringLiteral("Counting (%1 %): %2 so far").arg(Percent(counted, rows)).arg(matches);
}

QString SearchNoteText(const RowSearch& search)
{
    switch (search.Current()) {
    case RowSearch::State::Searching:
        return QStringLiteral("Searching (%1 %)").arg(Percent(search.Examined(), search.RowCount()));
    case RowSearch::State::NotFound:
        return QStringLiteral("Not found");
    case RowSearch::State::Found:
        break;
    }
    if (!search.Wrapped())
        return {};
    return search.SearchDirection() == RowSearch::Direction::Next
               ? QStringLiteral("Passed the end, continued from the top")
               : QStringLiteral("Passed the top, continued from the end");
}
