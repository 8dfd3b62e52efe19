// The hyperlink control: state tracking, painting in the state's colour, fitting and opening.
#include "ui/controls/CHyperLink.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include "ui/controls/ShellOpen.h"

namespace {

// A tooltip shows rich text when its text looks like markup; such a target is escaped so that it is
// shown as it is written.
QString PlainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

CHyperLink::CHyperLink(QWidget* parent)
    : QLabel(parent), m_opener([](const QString& target) { return ShellOpenWithFallback(target); }),
      m_beep([] { QApplication::beep(); })
{
    setTextFormat(Qt::PlainText);
    // A static text's own alignment: left and top, unless the dialog asks for another.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Not a tab stop: the link takes the focus only when clicked (LinkFocusOnClick).
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void CHyperLink::PreSubclassWindow()
{
    if (m_target.isEmpty())
        m_target = text();
    if (text().isEmpty())
        setText(m_target);
    MakeOwnFont(font());
    m_attached = true;
    FitToText();
    if ((m_style & LinkPlainCursor) == 0)
        setCursor(Qt::PointingHandCursor);
    UpdateToolTip();
}

void CHyperLink::SetLinkTarget(const QString& target)
{
    m_target = target;
    if (!m_attached)
        return;
    FitToText();
    UpdateToolTip();
    update();
}

bool CHyperLink::ChangeLinkStyle(unsigned remove, unsigned add, bool redraw)
{
    const std::optional<unsigned> changed = ChangedStyle(m_style, remove, add);
    if (!changed)
        return false;
    m_style = *changed;
    if (redraw && m_attached) {
        if (((remove | add) & LinkUnderline) != 0)
            AdoptFont(font());
        if ((add & LinkFitText) != 0)
            FitToText();
        if ((remove & LinkHoverColour) != 0)
            update();
    }
    return true;
}

void CHyperLink::AdoptFont(const QFont& from)
{
    MakeOwnFont(from);
    FitToText();
    update();
}

void CHyperLink::MakeOwnFont(const QFont& from)
{
    QFont own = from;
    own.setUnderline((m_style & LinkUnderline) != 0);
    setFont(own);
}

void CHyperLink::UpdateToolTip()
{
    setToolTip(PlainToolTip(m_target));
}

void CHyperLink::FitToText()
{
    if ((m_style & LinkFitText) == 0)
        return;
    const QFontMetrics metrics(font());
    const QSize textSize(metrics.horizontalAdvance(text()), metrics.height());
    setGeometry(FittedGeometry(geometry(), contentsRect().size(), textSize, alignment()));
    update();
}

void CHyperLink::OpenTarget()
{
    const int result = m_opener ? m_opener(m_target) : kShellNoOpener;
    if (result <= kShellOpenFailedMax) {
        if (m_beep)
            m_beep();
        return;
    }
    m_visited = true;
    update();
}

QColor CHyperLink::CurrentTextColour() const
{
    const QColor colour = TextColour(m_hovering, m_active, m_visited, m_style);
    if (colour != VisitedColour())
        return colour;
    return Readable(colour, palette().color(backgroundRole()));
}

void CHyperLink::paintEvent(QPaintEvent*)
{
    // The text alone, in the state's colour, on the parent's background.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(CurrentTextColour());
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

void CHyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    if ((m_style & LinkFocusOnClick) != 0)
        setFocus(Qt::MouseFocusReason);
    if ((m_style & LinkOpenOnPress) != 0)
        OpenTarget();
    m_active = true;
    update();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // Only a release over the link opens it, as with a pointer capture that ends on leaving it.
    if (m_active && (m_style & LinkOpenOnPress) == 0 && rect().contains(event->position().toPoint()))
        OpenTarget();
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != m_hovering) {
        m_hovering = inside;
        update();
    }
}

void CHyperLink::enterEvent(QEnterEvent*)
{
    if (!m_hovering) {
        m_hovering = true;
        update();
    }
}

void CHyperLink::leaveEvent(QEvent*)
{
    if (m_hovering) {
        m_hovering = false;
        update();
    }
}

void CHyperLink::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    m_active = true;
    update();
}

void CHyperLink::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    m_hovering = false;
    m_active = false;
    update();
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        OpenTarget();
        return;
    }
    QLabel::keyPressEvent(event);
}
