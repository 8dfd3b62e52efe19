// Paints the packet list's cells: the style's background and selection, then the text from a cache of laid-out texts.
#pragma once

#include <QStyledItemDelegate>

#include "ui/main/DigitRuns.h"
#include "ui/main/FittedTexts.h"

// The styled delegate lays a cell's text out three times (its size, its elision and its drawing).
// With millions of rows a jump repaints a whole page of new rows, but most of their protocol and
// address texts were drawn before: this delegate keeps the texts it laid out last, each as its cell
// shows it (whole, or cut with its ellipsis), and draws them from there; row numbers, new on every
// page, are placed from the font's digit glyphs instead. Texts stay plain text.
class PacketRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // About a hundred pages of cells.
    mutable FittedTexts m_texts{4096};
    mutable DigitRuns m_digits;
};
