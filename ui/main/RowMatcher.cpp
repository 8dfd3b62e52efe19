// Case-insensitive matching of a row's texts.
#include "ui/main/RowMatcher.h"

#include <algorithm>

namespace {

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

RowMatcher::RowMatcher(const std::string& needle, int column)
    : m_column(column >= 0 && column < kColumnCount ? column : kAllColumns)
{
    m_ascii = std::all_of(needle.begin(), needle.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    m_needle = needle;
    if (m_ascii)
        std::transform(m_needle.begin(), m_needle.end(), m_needle.begin(), FoldAscii);
    else
        m_unicodeNeedle = QString::fromStdString(needle);
}

bool RowMatcher::MatchesText(std::string_view text) const
{
    if (m_needle.empty())
        return false;
    // An ASCII needle folds ASCII letters only: a byte of a multi-byte UTF-8 sequence never equals
    // an ASCII byte, so names in other scripts cannot match by accident, and no text is decoded.
    if (m_ascii) {
        const auto found = std::search(text.begin(), text.end(), m_needle.begin(), m_needle.end(),
                                       [](char a, char b) { return FoldAscii(a) == b; });
        return found != text.end();
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .contains(m_unicodeNeedle, Qt::CaseInsensitive);
}

bool RowMatcher::MatchesRow(const RowTextReader& read, std::size_t row) const
{
    if (m_needle.empty())
        return false;
    if (m_column != kAllColumns)
        return MatchesText(read(row, m_column));
    for (int column = 0; column < kColumnCount; ++column)
        if (MatchesText(read(row, column)))
            return true;
    return false;
}
