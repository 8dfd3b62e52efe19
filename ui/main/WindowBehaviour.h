// How the main window presents itself: the tray icon and its menu, the tray button, and the Window menu.
#pragma once

#include <functional>

#include <QObject>
#include <QSystemTrayIcon>

#include "ui/main/WindowFlags.h"

class CaptionButton;
class QMenu;
class QMenuBar;
class QWidget;

// Sets or clears the window's stays-on-top flag without hiding it (a hidden modal dialog would end its run).
void SetStaysOnTop(QWidget& window, bool onTop);

class WindowBehaviour : public QObject {
    Q_OBJECT
public:
    // window is the main window, bar its menu bar (the tray button goes in its corner); flags are the
    // window's toggles, and save stores them; the tray menu's items go to command, the window's handler.
    WindowBehaviour(QWidget& window, QMenuBar& bar, WindowFlags& flags, std::function<void()> save,
                    std::function<void(int commandId)> command);

    // Runs a Window or tray menu command; false for ids that are not among them.
    bool Command(int commandId);

    // The tray icon's record: shown only while the window is sent to the tray.
    bool TrayIconShown() const { return m_trayShown; }
    void AddTrayIcon();
    void RemoveTrayIcon();

    // The tray callback: a left click restores, a right click shows the tray menu.
    void TrayActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon* Tray() const { return m_tray; }
    QMenu* TrayMenu() const { return m_trayMenu; }
    CaptionButton* Button() const { return m_button; }
    // Sets the tray menu's check mark and default item as they are each time it opens.
    void PrepareTrayMenu();
    // Replaces the question whether the desktop has a tray (tests ask for both answers).
    void SetTrayAvailable(std::function<bool()> available) { m_trayAvailable = std::move(available); }

    void Iconize();
    void Restore();
    void Minimize();
    void Maximize();
    void ToggleAlwaysOnTop();
    void ToggleTransparent();
    // Shows the window at 200/255 opacity or opaque, without changing the stored flag.
    void ApplyTransparent(bool transparent);
    void DockToChatWindow();

private:
    void SetChecked(int commandId, bool checked);

    QWidget& m_window;
    QMenuBar& m_bar;
    WindowFlags& m_flags;
    std::function<void()> m_save;
    std::function<bool()> m_trayAvailable;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    CaptionButton* m_button = nullptr;
    bool m_trayShown = false;
    bool m_chatDocked = false;
};
