// The main window: packet list, hex view, menus, status bar and the commands of File, List, Log and the list.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "ui/main/CaptureCommands.h"
#include "ui/main/MainWindowContext.h"
#include "ui/main/ScrollFollow.h"
#include "capture/RowStore.h"
#include "ui/main/WindowFlags.h"

class CHexView;
class ElidedLabel;
class FindBar;
class HelpCommands;
class PacketListModel;
class PacketListView;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QStatusBar;
class StatsWindow;
class WindowBehaviour;

class CMainDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRetryMilliseconds = 50;     // m_retryTimer, the start retry

    explicit CMainDlg(MainWindowContext context, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Runs the handler of a menu command id; unknown ids do nothing.
    void Command(int commandId);

    void LayoutControls();
    void RestartCapture();
    void LoadWindowSettings();
    void SaveWindowSettings();
    // The window's geometry and the list's column widths, kept for the next start.
    void RestoreWindowShape();
    void SaveWindowShape();
    void done(int result) override;

    // m_retryTimer's tick: tries the start again.
    void RetryTick();
    // The list's single click, and the context menu for the selected row (null when none is selected);
    // the caller shows the menu and deletes it.
    void RowClicked();
    QMenu* CreateContextMenu();

    // Publishes the rows the store holds now (the model's poll) and refreshes the status bar.
    void Refresh();
    // Shows what FileNotices said since the last look: the status bar, or a box for the settings file.
    void ShowFileNotices();

    PacketListView* ListView() const { return m_list; }
    PacketListModel* Model() const { return m_model; }
    CHexView* HexView() const { return m_hexView; }
    FindBar* Finder() const { return m_findBar; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    WindowBehaviour& Window() const { return *m_window; }
    // The statistics window once Statistics opened it, else null.
    StatsWindow* Statistics() const { return m_stats; }
    RowStore& Rows() { return m_rows; }
    const CaptureCommands& Capture() const { return m_capture; }
    CaptureParameters& Parameters() { return m_capture.Parameters(); }
    const WindowFlags& Flags() const { return m_flags; }
    QString StatusText() const;
    bool RetryTimerActive() const { return m_retryTimer.isActive(); }
    const ScrollFollow& Follow() const { return m_follow; }
    // The receive thread's own end (a replay's end or a failure) has been published, since the last Start.
    bool CaptureEndSeen() const { return m_ended; }
    bool CaptureEndFailed() const { return m_endFailed; }
    const std::string& CaptureEndMessage() const { return m_endMessage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void BuildStatusBar();
    // Shows text in the status bar's message field for a while; an empty text clears the field.
    void ShowMessage(const QString& text);
    void UpdateRowCount();
    // The replay's progress field, shown while a replay runs.
    void UpdateProgress(const CaptureControl* engine);
    void UpdateMenuStates();
    void UpdateRetryTimer();
    void SetChecked(int commandId, bool checked);
    void OpenUrl(const QUrl& url);
    // Passes a reading event to the auto scroll pause and shows the pause in the status bar.
    void FollowEvent(ScrollFollow::Event event);
    std::unique_ptr<CaptureControl> MakeEngine();
    Resolver& NameResolver();
    std::string RowText(int row, int column) const;

    // Command handlers.
    void OnStart();
    void OnStop();
    void OnAutoStart();
    void OnExit();
    void OnAutoScroll();
    void OnClear();
    void OnLogging();
    void OnLogShow();
    void OnLogDelete();
    void OnSaveAs();
    void OnStatistics();
    void OnOpen();
    void OnCopy();
    void OnResolve();
    void OnRfc();
    void OnUrl();
    void OnContextMenu(const QPoint& globalPos);
    void OnCaptureEnded(bool failed, const QString& message);
    // The Option menu: page is the class name of the page asked for ("" keeps a pending request).
    void OnOption(const char* page);

    MainWindowContext m_context;
    RowStore m_rows;
    CaptureCommands m_capture;
    WindowFlags m_flags;
    std::unique_ptr<Resolver> m_systemResolver;  // made at the first Resolve without a given resolver
    std::unordered_map<int, void (CMainDlg::*)()> m_commands;
    std::string m_requestedPage;  // the options page asked for, until the dialog opens

    QWidget* m_client = nullptr;
    QMenuBar* m_menuBar = nullptr;
    PacketListView* m_list = nullptr;
    PacketListModel* m_model = nullptr;
    CHexView* m_hexView = nullptr;
    FindBar* m_findBar = nullptr;  // under the list, hidden until Ctrl+F
    QStatusBar* m_statusBar = nullptr;
    ElidedLabel* m_stateLabel = nullptr;
    QLabel* m_rowsLabel = nullptr;
    QLabel* m_droppedLabel = nullptr;
    ElidedLabel* m_scrollLabel = nullptr;  // "Auto scroll paused" while the list does not follow
    QWidget* m_progressField = nullptr;  // shown while a replay runs
    QProgressBar* m_progressBar = nullptr;
    ElidedLabel* m_progressLabel = nullptr;
    ElidedLabel* m_messageLabel = nullptr;  // a command's result, for a while
    QLabel* m_skippedLabel = nullptr;
    ElidedLabel* m_warningLabel = nullptr;
    bool m_elevated = false;
    WindowBehaviour* m_window = nullptr;  // tray icon, tray button and the Window menu
    std::unique_ptr<HelpCommands> m_help;
    StatsWindow* m_stats = nullptr;  // made at the first Statistics, deleted before the row store

    QTimer m_retryTimer;
    QTimer m_statusTimer;
    QTimer m_messageTimer;
    QElapsedTimer m_replayClock;  // since the last Start, for a replay's progress
    std::string m_boundAddress;
    ScrollFollow m_follow;
    bool m_ended = false;
    bool m_endFailed = false;
    std::string m_endMessage;
};
