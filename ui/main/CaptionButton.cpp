// The tray button: a push-button frame with a small square glyph, pressed while held on it.
#include "ui/main/CaptionButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

// Draws a small push button and turns left-button mouse events into a clicked signal. The mouse
// handlers feed m_tracker the pointer's position, and DrawAs turns the resulting look into
// m_pushed and a repaint. The tracker holds the press, m_pushed only the look, so a press dragged
// off the button is drawn up but still held.
CaptionButton::CaptionButton(int barHeight, QWidget* parent)
    : QWidget(parent), m_metrics(MenuBarCaptionMetrics(barHeight))
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Iconize"));
    setFixedSize(sizeHint());
}

QSize CaptionButton::sizeHint() const
{
    // Only the size is used, so window width 0 does no harm: the width shifts both side edges
    // alike. A bar height of 20 gives side edges -74 and -58, thus a button of 16 by 16.
    const EdgeRect caption = CaptionRect(m_metrics, 0, true);
    const EdgeRect button = CaptionButtonRect(caption, m_metrics.buttonWidth);
    return {button.Width(), button.Height()};
}

EdgeRect CaptionButton::ButtonRect() const
{
    return {0, 0, width(), height()};
}

void CaptionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect();
    option.state |= m_pushed ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);

    const EdgeRect glyph = CaptionGlyphRect(ButtonRect(), m_metrics.buttonWidth, m_metrics.buttonHeight, m_pushed);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::white);
    painter.drawRect(glyph.left, glyph.top, glyph.Width(), glyph.Height());
}

void CaptionButton::changeEvent(QEvent* event)
{
    // Losing the activation redraws the window's frame, which draws the button up and forgets a press.
    // (Gaining it may arrive just after the press that activates the window, so it keeps the press.)
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // Without forgetting the press here, a later release over the button would still emit
        // clicked.
        m_tracker.Repainted();
        DrawAs(CaptionButtonTracker::Draw::Up);
    }
    QWidget::changeEvent(event);
}

void CaptionButton::DrawAs(CaptionButtonTracker::Draw draw)
{
    if (draw == CaptionButtonTracker::Draw::Default)
        return;
    const bool pushed = draw == CaptionButtonTracker::Draw::Pushed;
    // Moves repeat the same look many times while the button is held; only a change needs a
    // repaint.
    if (pushed != m_pushed) {
        m_pushed = pushed;
        update();
    }
}

void CaptionButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    DrawAs(m_tracker.Press(rect().contains(event->position().toPoint())));
}

void CaptionButton::mouseMoveEvent(QMouseEvent* event)
{
    DrawAs(m_tracker.Move(rect().contains(event->position().toPoint())));
}

void CaptionButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press is cleared and the button drawn up before clicked is emitted, so slots find it
    // already released.
    const bool fire = m_tracker.Release(rect().contains(event->position().toPoint()));
    DrawAs(CaptionButtonTracker::Draw::Up);
    if (fire)
        emit clicked();
}
