// Paints the packet list's cells: the style's background and selection, then the text from a cache of laid-out texts.
#pragma once

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>

// The styled delegate lays a cell's text out three times (its size, its elision and its drawing).
// With millions of rows a jump repaints a whole page of new rows, but most of their protocol and
// address texts were drawn before: this delegate keeps the texts it laid out last, draws them
// from there, and lays a text out again only when it must be cut. Texts stay plain text.
class PacketRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QStaticText& LaidOut(const QString& text, const QFont& font) const;

    // About a hundred pages of cells.
    mutable QCache<QString, QStaticText> m_texts{4096};
    mutable QFont m_font;  // the font the cached texts were laid out in
};
