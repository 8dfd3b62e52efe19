// The tray icon, the tray button and the Window menu's commands.
#include "ui/main/WindowBehaviour.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>

#include "ui/main/CaptionButton.h"
#include "resources/ResourceBuilder.h"
#include "resources/ResourceIds.h"

namespace Id = ResourceId;

namespace {

constexpr qreal kTransparentOpacity = 200.0 / 255.0;

// The chat program's main window to dock into. Linux desktops have no such program window to find, so
// the look-up finds none and docking does nothing.
QWidget* FindChatWindow()
{
    return nullptr;
}

}  // namespace

void SetStaysOnTop(QWidget& window, bool onTop)
{
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        window.setWindowFlags(flags);  // no native window yet: nothing is hidden
        return;
    }
    // QWidget::setWindowFlags would recreate the native window and hide the widget on the way,
    // which ends the modal run of the main window and with it the program. The native window takes
    // the flag in place instead (the window manager is asked for _NET_WM_STATE_ABOVE).
    window.overrideWindowFlags(flags);
    handle->setFlags(flags);
}

WindowBehaviour::WindowBehaviour(QWidget& window, QMenuBar& bar, WindowFlags& flags, std::function<void()> save,
                                 std::function<void(int commandId)> command)
    : QObject(&window), m_window(window), m_bar(bar), m_flags(flags), m_save(std::move(save)),
      m_trayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    m_trayMenu = ResourceBuilder::BuildPopupMenu(*FindMenuTemplate(Id::kTrayMenu), &window, std::move(command));
    connect(m_trayMenu, &QMenu::aboutToShow, this, &WindowBehaviour::PrepareTrayMenu);
    PrepareTrayMenu();

    m_tray = new QSystemTrayIcon(ResourceBuilder::AppIcon(), this);
    m_tray->setToolTip(QStringLiteral("Halvern"));
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, &WindowBehaviour::TrayActivated);

    // The button is shown only for a window with a caption and a minimise box.
    const Qt::WindowFlags windowFlags = window.windowFlags();
    if (windowFlags.testFlag(Qt::WindowTitleHint) && windowFlags.testFlag(Qt::WindowMinimizeButtonHint)) {
        // The button keeps a small gap to the window's right edge, as it would to the caption's buttons.
        auto* corner = new QWidget(&bar);
        auto* layout = new QHBoxLayout(corner);
        layout->setContentsMargins(0, 2, 3, 2);
        m_button = new CaptionButton(bar.sizeHint().height(), corner);
        layout->addWidget(m_button, 0, Qt::AlignVCenter);
        bar.setCornerWidget(corner, Qt::TopRightCorner);
        connect(m_button, &CaptionButton::clicked, this, &WindowBehaviour::Iconize);
    }
}

bool WindowBehaviour::Command(int commandId)
{
    switch (commandId) {
    case Id::kIconize:
        Iconize();
        return true;
    case Id::kRestore:
    case Id::kTrayRestore:
        Restore();
        return true;
    case Id::kMinimize:
    case Id::kTrayMinimize:
        Minimize();
        return true;
    case Id::kMaximize:
    case Id::kTrayMaximize:
        Maximize();
        return true;
    case Id::kAlwaysOnTop:
    case Id::kTrayAlwaysOnTop:
        ToggleAlwaysOnTop();
        return true;
    case Id::kTransparent:
        ToggleTransparent();
        return true;
    case Id::kMirc:
        DockToChatWindow();
        return true;
    default:
        return false;
    }
}

void WindowBehaviour::AddTrayIcon()
{
    m_tray->show();
    m_trayShown = true;
}

void WindowBehaviour::RemoveTrayIcon()
{
    m_tray->hide();
    m_trayShown = false;
}

void WindowBehaviour::SetChecked(int commandId, bool checked)
{
    if (QAction* action = ResourceBuilder::FindCommand(&m_bar, commandId))
        action->setChecked(checked);
}

void WindowBehaviour::PrepareTrayMenu()
{
    if (QAction* onTop = ResourceBuilder::FindCommand(m_trayMenu, Id::kTrayAlwaysOnTop))
        onTop->setChecked(m_flags.alwaysOnTop);
    m_trayMenu->setDefaultAction(ResourceBuilder::FindCommand(m_trayMenu, Id::kTrayRestore));
}

void WindowBehaviour::TrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A right click opens the context menu, which PrepareTrayMenu sets up as it opens.
    if (reason == QSystemTrayIcon::Trigger)
        Restore();
}

void WindowBehaviour::Iconize()
{
    AddTrayIcon();
    // Without a tray to bring it back from, the window is minimised rather than hidden.
    if (!m_trayAvailable || !m_trayAvailable()) {
        m_window.showMinimized();
        return;
    }
    // The window runs modally, and hiding a dialog the usual way would end its modal run (and the
    // program with it); hiding it as a plain widget leaves the run going until Restore shows it again.
    m_window.QWidget::setVisible(false);
}

void WindowBehaviour::Restore()
{
    RemoveTrayIcon();
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}

void WindowBehaviour::Minimize()
{
    RemoveTrayIcon();
    m_window.showMinimized();
}

void WindowBehaviour::Maximize()
{
    RemoveTrayIcon();
    m_window.showMaximized();
}

void WindowBehaviour::ToggleAlwaysOnTop()
{
    const bool onTop = !m_flags.alwaysOnTop;
    SetStaysOnTop(m_window, onTop);
    SetChecked(Id::kAlwaysOnTop, onTop);
    m_flags.alwaysOnTop = onTop;
    PrepareTrayMenu();
    if (m_save)
        m_save();
}

void WindowBehaviour::ApplyTransparent(bool transparent)
{
    // Without a compositor the window manager ignores the opacity and the window stays opaque.
    m_window.setWindowOpacity(transparent ? kTransparentOpacity : 1.0);
}

void WindowBehaviour::ToggleTransparent()
{
    ApplyTransparent(!m_flags.transparent);
    SetChecked(Id::kTransparent, !m_flags.transparent);
    m_flags.transparent = !m_flags.transparent;
    if (m_save)
        m_save();
}

void WindowBehaviour::DockToChatWindow()
{
    QWidget* chat = FindChatWindow();
    if (chat == nullptr)
        return;
    m_window.setParent(m_chatDocked ? nullptr : chat, m_window.windowFlags());
    m_chatDocked = !m_chatDocked;
}
