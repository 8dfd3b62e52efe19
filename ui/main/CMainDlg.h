// The main window: packet list, hex view, menus, status bar and the commands of File, List, Log and the list.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include <QDialog>
#include <QTimer>

#include "ui/main/CaptureCommands.h"
#include "ui/main/MainWindowContext.h"
#include "capture/RowStore.h"
#include "ui/main/WindowFlags.h"

class CHexView;
class HelpCommands;
class PacketListModel;
class PacketListView;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class StatsWindow;
class WindowBehaviour;

class CMainDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRetryMilliseconds = 50;     // timer 100, the start retry
    static constexpr int kRowWatchMilliseconds = 50;  // timer 101, the row watch

    explicit CMainDlg(MainWindowContext context, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Runs the handler of a menu command id; unknown ids do nothing.
    void Command(int commandId);

    void LayoutControls();
    void RestartCapture();
    void LoadWindowSettings();
    void SaveWindowSettings();

    // Timer 100's tick.
    void RetryTick();
    // Timer 101's tick with the pointer at pointer (screen coordinates).
    void RowWatchTick(const QPoint& pointer);
    // The list's single click, and the context menu for the selected row (null when none is selected);
    // the caller shows the menu and deletes it.
    void RowClicked();
    QMenu* CreateContextMenu();

    // Publishes the rows the store holds now (the model's poll) and refreshes the status bar.
    void Refresh();

    PacketListView* ListView() const { return m_list; }
    PacketListModel* Model() const { return m_model; }
    CHexView* HexView() const { return m_hexView; }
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
    bool RowWatchActive() const { return m_rowWatchTimer.isActive(); }
    // The receive thread's own end (a replay's end or a failure) has been published, since the last Start.
    bool CaptureEndSeen() const { return m_ended; }
    bool CaptureEndFailed() const { return m_endFailed; }
    const std::string& CaptureEndMessage() const { return m_endMessage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void BuildStatusBar();
    void UpdateMenuStates();
    void UpdateRetryTimer();
    void SetChecked(int commandId, bool checked);
    void OpenUrl(const QUrl& url);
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
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_stateLabel = nullptr;
    QLabel* m_rowsLabel = nullptr;
    QLabel* m_droppedLabel = nullptr;
    QLabel* m_warningLabel = nullptr;
    bool m_elevated = false;
    WindowBehaviour* m_window = nullptr;  // tray icon, tray button and the Window menu
    std::unique_ptr<HelpCommands> m_help;
    StatsWindow* m_stats = nullptr;  // made at the first Statistics, deleted before the row store

    QTimer m_retryTimer;
    QTimer m_rowWatchTimer;
    QTimer m_statusTimer;
    std::string m_boundAddress;
    bool m_ended = false;
    bool m_endFailed = false;
    std::string m_endMessage;
};
