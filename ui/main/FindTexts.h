// Find in the list: the bar's count and note texts.
#pragma once

#include <cstddef>

#include <QString>

#include "ui/main/RowSearch.h"

// "3 matching rows"; while counting, "Counting (40 %): 3 so far"; empty for an empty text.
QString MatchCountText(bool emptyText, std::size_t matches, std::size_t counted, std::size_t rows);
// The note after a search step: searching with its progress, not found, or the wrap.
QString SearchNoteText(const RowSearch& search);
