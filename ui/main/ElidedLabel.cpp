// Eliding a status bar field's text to its width, with the whole text as tooltip when cut.
#include "ui/main/ElidedLabel.h"

#include <QFontMetrics>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The field asks for its whole text's width, and takes less rather than widening the window.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right() + 2 * margin(),
                 QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    constexpr int kKeptCharacters = 12;
    return QSize(std::min(sizeHint().width(), fontMetrics().averageCharWidth() * kKeptCharacters),
                 QLabel::minimumSizeHint().height());
}

void ElidedLabel::SetFullText(const QString& text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    Elide();
    updateGeometry();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::Elide()
{
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, contentsRect().width());
    setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}
