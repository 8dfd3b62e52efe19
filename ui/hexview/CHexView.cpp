// The hex view control: paints a HexLayout and forwards keys, mouse and scroll bar to it.
#include "ui/hexview/CHexView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <optional>

#include "resources/ResourceBuilder.h"
#include "resources/ResourceIds.h"

namespace {

// Draws a hex dump and turns Qt input into calls on layout_ and editor_, which decide what
// changes. Their HexEffects come back through Apply, which syncs the scroll bar, repaints and
// stops the drag timer; the setters go through Refresh instead. paintEvent brings the layout up to
// date, renders it into an image and copies that to the viewport. Keys are offered to editing
// first and to navigation after it. lastMouse_ links the mouse handlers to the auto-scroll timer,
// which replays that position while a drag is held outside the rows.
constexpr int kFontPixelSize = 12;
constexpr int kAutoScrollIntervalMs = 50;

QFont ViewFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(kFontPixelSize);
    font.setStyleHint(QFont::TypeWriter);
    // QFontInfo reports the font really matched, so a substituted family is noticed here and the
    // system's fixed font is used at the same pixel size.
    if (QFontInfo(font).family().compare(QStringLiteral("Courier New"), Qt::CaseInsensitive) == 0) {
        return font;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(kFontPixelSize);
    return fixed;
}

// Gives nothing for other keys. EditingKey relies on that to tell which keys it must leave to
// keyPressEvent. Tab and Backtab share one code because Shift is passed to the layout separately.
std::optional<HexKey> NavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return HexKey::Tab;
    case Qt::Key_Left:
        return HexKey::Left;
    case Qt::Key_Right:
        return HexKey::Right;
    case Qt::Key_Up:
        return HexKey::Up;
    case Qt::Key_Down:
        return HexKey::Down;
    case Qt::Key_PageUp:
        return HexKey::PageUp;
    case Qt::Key_PageDown:
        return HexKey::PageDown;
    case Qt::Key_Home:
        return HexKey::Home;
    case Qt::Key_End:
        return HexKey::End;
    default:
        return std::nullopt;
    }
}

// Jumps to either end of the bar have no code of their own and become Other.
ScrollCode ScrollCodeFor(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return ScrollCode::LineUp;
    case QAbstractSlider::SliderSingleStepAdd:
        return ScrollCode::LineDown;
    case QAbstractSlider::SliderPageStepSub:
        return ScrollCode::PageUp;
    case QAbstractSlider::SliderPageStepAdd:
        return ScrollCode::PageDown;
    case QAbstractSlider::SliderMove:
        return ScrollCode::ThumbTrack;
    default:
        return ScrollCode::Other;
    }
}

} // namespace

CHexView::CHexView(QWidget* parent) : QAbstractScrollArea(parent), font_(ViewFont())
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Horizontal scrolling is never done: every row starts at the left edge.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The whole client area is painted from an off-screen image; no background erase.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // With no background erase, paintEvent must cover every pixel of the viewport; Render does so
    // by filling the image with white first.
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setCursor(Qt::IBeamCursor);

    const QFontMetrics metrics(font_);
    ascent_ = metrics.ascent();
    // The width of '0' becomes the cell width for all characters, since Render places each one by
    // cell.
    layout_.SetMetrics(metrics.horizontalAdvance(QLatin1Char('0')), metrics.height());
    layout_.SetDragDistance(QApplication::startDragDistance());
    layout_.SetClientSize(viewport()->width(), viewport()->height());

    autoScroll_.setInterval(kAutoScrollIntervalMs);
    connect(&autoScroll_, &QTimer::timeout, this, &CHexView::OnAutoScroll);
    // actionTriggered comes from user actions and not from setValue, so SyncScrollBar cannot set
    // off another scroll.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CHexView::OnScrollAction);
    SyncScrollBar();
}

void CHexView::SetData(const unsigned char* bytes, int count)
{
    // Stops a drag begun in the old data from scrolling on in the new.
    autoScroll_.stop();
    layout_.SetData(bytes, count);
    Refresh();
}

void CHexView::SetOptions(bool showOffsets, bool showHex, bool showText, bool wideOffsets)
{
    layout_.SetOptions(showOffsets, showHex, showText, wideOffsets);
    Refresh();
}

void CHexView::SetBytesPerRow(int count)
{
    layout_.SetBytesPerRow(count);
    Refresh();
}

void CHexView::Refresh()
{
    // The layout has to be current before the scroll bar state is read from it.
    layout_.EnsureLayout();
    SyncScrollBar();
    viewport()->update();
}

void CHexView::SyncScrollBar()
{
    const HexScrollBarState state = layout_.VerticalScrollBar();
    QScrollBar* bar = verticalScrollBar();
    // Keeps the values set here from being signalled as if the user had scrolled.
    const QSignalBlocker blocker(bar);
    // The range goes first because setValue clamps to it: position 40 under an old maximum of 10
    // would end up as 10.
    bar->setRange(0, state.maximum);
    bar->setPageStep(state.pageStep);
    bar->setSingleStep(1);
    bar->setValue(state.position);
    bar->setEnabled(state.enabled);
}

// Carries out what a layout or editor call asked for. The bar is synced first, so it already
// matches when repaint() draws at once; a mere caret move uses update(), which Qt can merge with
// other pending paints.
void CHexView::Apply(const HexEffects& effects)
{
    SyncScrollBar();
    if (effects.repaint) {
        viewport()->repaint();
    } else if (effects.caretMoved) {
        viewport()->update();
    }
    if (effects.releaseMouse) {
        autoScroll_.stop();
    }
}

// Runs while the bar's sliderPosition holds the requested place but its value has not followed
// yet. The layout decides the real position, which is then written back.
void CHexView::OnScrollAction(int action)
{
    QScrollBar* bar = verticalScrollBar();
    Apply(layout_.ScrollRows(ScrollCodeFor(action), bar->sliderPosition()));
    // The bar applies this position once the action is done.
    bar->setSliderPosition(layout_.VerticalScrollBar().position);
}

void CHexView::scrollContentsBy(int, int)
{
    // Scrolling is driven by OnScrollAction; the bar's own value changes move nothing.
}

void CHexView::Render(QImage& image) const
{
    image.fill(Qt::white);
    // Without data the view stays plain white, with no caret.
    if (!layout_.HasData()) {
        return;
    }
    QPainter painter(&image);
    painter.setFont(font_);
    const int charWidth = layout_.CharWidth();
    const int lineHeight = layout_.LineHeight();
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightedText = palette().color(QPalette::HighlightedText);
    for (const HexRun& run : layout_.PaintRuns()) {
        const int count = static_cast<int>(run.text.size());
        // The background spans whole cells: 8 characters of width 7 fill 56 pixels, and with run.x
        // 14 the third character is drawn at 28.
        painter.fillRect(run.x, run.y, count * charWidth, lineHeight, run.highlighted ? highlight : QColor(Qt::white));
        painter.setPen(run.highlighted ? highlightedText : QColor(Qt::black));
        // One character per cell, so the columns stay aligned whatever the font's advances.
        for (int i = 0; i < count; ++i) {
            const char ch = run.text[static_cast<std::size_t>(i)];
            // A space needs no drawing, as the fill above already covers its cell. For the others
            // ascent_ moves from the top of the row to the baseline that drawText expects.
            if (ch != ' ') {
                painter.drawText(QPoint(run.x + i * charWidth, run.y + ascent_), QString(QLatin1Char(ch)));
            }
        }
    }
    if (hasFocus() && layout_.CaretVisible()) {
        // A solid block that inverts what is under it.
        const HexRect caret = layout_.CaretRect();
        // Difference against white gives 255 minus each channel, so black text turns white and its
        // white ground black. It must come after the runs, or there would be nothing to invert.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(caret.x, caret.y, caret.width, caret.height, Qt::white);
    }
}

void CHexView::paintEvent(QPaintEvent*)
{
    layout_.EnsureLayout();
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels: a 400 by 300 viewport at ratio 2 needs 800 by 600.
    // Setting the ratio on it lets Render go on using the layout's logical coordinates.
    QImage image(viewport()->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    Render(image);
    QPainter painter(viewport());
    painter.drawImage(0, 0, image);
}

void CHexView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layout_.SetClientSize(viewport()->width(), viewport()->height());
    Refresh();
}

// QWidget tries this before it calls keyPressEvent; returning false lets Tab arrive there and
// become HexKey::Tab.
bool CHexView::focusNextPrevChild(bool)
{
    // Tab and Shift+Tab are keys of the view, not focus moves.
    return false;
}

void CHexView::keyPressEvent(QKeyEvent* event)
{
    // The view takes every key, so none reaches the enclosing window.
    event->accept();
    // Editing comes first, but it declines navigation keys and, without data, all keys. A key
    // neither side knows is dropped.
    if (EditingKey(event)) {
        return;
    }
    const std::optional<HexKey> key = NavigationKey(event->key());
    if (!key) {
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    Apply(layout_.HandleKey(*key, modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier)));
}

void CHexView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Remembered for OnAutoScroll, which has no mouse event to take a position from.
    lastMouse_ = event->position().toPoint();
    Apply(layout_.MouseDown(lastMouse_.x(), lastMouse_.y(), event->modifiers().testFlag(Qt::ShiftModifier)));
}

void CHexView::mouseMoveEvent(QMouseEvent* event)
{
    lastMouse_ = event->position().toPoint();
    Apply(layout_.MouseMove(lastMouse_.x(), lastMouse_.y(), event->buttons().testFlag(Qt::LeftButton)));
    // Checked after the move, because Dragging() is read from the layout the move has just
    // updated.
    UpdateAutoScroll();
}

void CHexView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Apply(layout_.MouseUp());
    }
    autoScroll_.stop();
}

void CHexView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Double clicks are ignored, not taken as a second press.
    event->accept();
}

void CHexView::wheelEvent(QWheelEvent* event)
{
    // The view does not scroll with the wheel over its rows.
    event->ignore();
}

void CHexView::UpdateAutoScroll()
{
    // With a height of 300, y = -1 and y = 300 are outside while 299 is inside. Leaving sideways
    // does not count.
    const bool outside = lastMouse_.y() < 0 || lastMouse_.y() >= viewport()->height();
    if (layout_.Dragging() && outside) {
        // Starting a running QTimer restarts its interval, so without this check steady mouse
        // moves could keep putting off the tick.
        if (!autoScroll_.isActive()) {
            autoScroll_.start();
        }
    } else {
        autoScroll_.stop();
    }
}

void CHexView::OnAutoScroll()
{
    // Keeps scrolling while a drag holds the pointer above or below the rows.
    const bool held = QApplication::mouseButtons().testFlag(Qt::LeftButton);
    // A pointer at rest sends no move events, so the last position is replayed to keep the
    // selection and rows moving.
    Apply(layout_.MouseMove(lastMouse_.x(), lastMouse_.y(), held));
    // The button can come up without a release event reaching the view; the drag is then ended
    // here.
    if (!held) {
        autoScroll_.stop();
        Apply(layout_.MouseUp());
    }
}

void CHexView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    Apply(layout_.FocusIn());
}

void CHexView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    Apply(layout_.FocusOut());
}

// Copy, paste and the context menu must agree on this string, or copied bytes are no longer
// recognised.
QString CHexView::BinaryDataMimeType()
{
    return QStringLiteral("application/x-halvern-binarydata");
}

// Returns true when the key is used up, so that keyPressEvent does not also treat it as
// navigation.
bool CHexView::EditingKey(QKeyEvent* event)
{
    if (!layout_.HasData()) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Insert:
        Apply(editor_.InsertKey());
        return true;
    case Qt::Key_Delete:
        Apply(editor_.DeleteKey());
        return true;
    case Qt::Key_Backspace:
        Apply(editor_.TypeCharacter(8));
        return true;
    default:
        break;
    }
    // Must come before the text loop: Tab carries a tab character as its text and would otherwise
    // be typed into the data.
    if (NavigationKey(event->key())) {
        return false;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z, whatever text the platform gives them.
        unsigned code = 0;
        // Each code is the letter's place in the alphabet, which is also its ASCII control
        // character: C is 3, V is 22.
        switch (event->key()) {
        case Qt::Key_C:
            code = 3;
            break;
        case Qt::Key_V:
            code = 22;
            break;
        case Qt::Key_X:
            code = 24;
            break;
        case Qt::Key_Z:
            code = 26;
            break;
        default:
            break;
        }
        switch (editor_.CtrlCommand(code)) {
        case HexCommand::Copy:
            OnCopy();
            return true;
        case HexCommand::Paste:
            OnPaste();
            return true;
        case HexCommand::Cut:
            OnCut();
            return true;
        case HexCommand::Undo:
            return true;
        case HexCommand::None:
            // One of the four shortcuts that yields no command is still used up, so its control
            // character is not typed. Other Ctrl combinations go on to the text loop.
            if (code != 0) {
                return true;
            }
            break;
        }
    }
    const QString text = event->text();
    // Feeds the text one UTF-16 unit at a time, applying the effects after each. Keys without
    // text, such as Shift alone, make the function return false.
    for (const QChar ch : text) {
        Apply(editor_.TypeCharacter(ch.unicode()));
    }
    return !text.isEmpty();
}

void CHexView::Command(int commandId)
{
    namespace Id = ResourceId;
    switch (commandId) {
    case Id::kEditCut:
        OnCut();
        break;
    case Id::kEditCopy:
        OnCopy();
        break;
    case Id::kEditPaste:
        OnPaste();
        break;
    case Id::kEditClear:
        // Removes the selection and leaves the clipboard alone, unlike cut.
        Apply(editor_.DeleteSelection());
        break;
    case Id::kEditSelectAll:
        Apply(editor_.SelectAll());
        break;
    case Id::kEditUndo:
    default:
        // There is no undo history.
        break;
    }
}

void CHexView::OnCopy()
{
    const std::optional<HexClip> clip = editor_.Copy();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With nothing to copy the clipboard keeps its present content.
    if (!clip || clipboard == nullptr) {
        return;
    }
    auto* mime = new QMimeData;
    mime->setData(BinaryDataMimeType(), QByteArray(clip->binary.data(), static_cast<qsizetype>(clip->binary.size())));
    // The explicit size keeps zero bytes from ending the text early, and Latin-1 maps each byte to
    // one character.
    mime->setText(QString::fromLatin1(clip->text.data(), static_cast<qsizetype>(clip->text.size())));
    // The clipboard takes ownership of mime, so it must not be deleted here.
    clipboard->setMimeData(mime);
}

void CHexView::OnCut()
{
    if (!editor_.HasSelection()) {
        return;
    }
    // The copy has to precede the removal, while the selected bytes still exist.
    OnCopy();
    Apply(editor_.CutRemove());
}

void CHexView::OnPaste()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (mime == nullptr) {
        return;
    }
    QByteArray bytes;
    // The binary format wins because it holds the exact bytes. Text is pasted as UTF-8, so an é
    // from another program becomes the two bytes C3 A9.
    if (mime->hasFormat(BinaryDataMimeType())) {
        bytes = mime->data(BinaryDataMimeType());
    } else if (mime->hasText()) {
        bytes = mime->text().toUtf8();
    } else {
        return;
    }
    Apply(editor_.Paste(bytes.toStdString()));
}

QMenu* CHexView::CreateContextMenu()
{
    namespace Id = ResourceId;
    // Needs the kHexMenu template to exist and to hold at least one item, since both are used
    // unchecked.
    const MenuTemplate& menu = *FindMenuTemplate(Id::kHexMenu);
    // The context menu is the first popup of menu 10.
    QMenu* popup = ResourceBuilder::BuildPopupMenu(MenuTemplate{menu.id, menu.items.front().items}, this,
                                                   [this](int id) { Command(id); });
    // An id that is not in the popup is passed over.
    const auto disable = [popup](int id) {
        if (QAction* action = ResourceBuilder::FindCommand(popup, id)) {
            action->setEnabled(false);
        }
    };
    disable(Id::kEditUndo);
    if (!editor_.HasSelection()) {
        disable(Id::kEditClear);
        disable(Id::kEditCut);
        disable(Id::kEditCopy);
    }
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    // Tests the same two formats that OnPaste reads, so the two have to change together.
    if (mime != nullptr && !mime->hasText() && !mime->hasFormat(BinaryDataMimeType())) {
        disable(Id::kEditPaste);
    }
    return popup;
}

void CHexView::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu opened by key has no useful pointer position, so it appears near the viewport's top
    // left corner.
    const QPoint position = event->reason() == QContextMenuEvent::Keyboard
                                ? viewport()->mapToGlobal(QPoint(5, 5))
                                : event->globalPos();
    QMenu* popup = CreateContextMenu();
    // exec returns once the menu has closed and a chosen command has run, so the popup can then be
    // deleted.
    popup->exec(position);
    delete popup;
}
