// The main window's construction, layout, capture commands, packet detail and context menu.
#include "ui/main/CMainDlg.h"

#include <cstdio>

#include "platform/Privileges.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <arpa/inet.h>

#include "ui/main/AddressToggle.h"
#include "packet/AsyncNameResolver.h"
#include "ui/hexview/CHexView.h"
#include "protocols/CProtocolCatalog.h"
#include "settings/CSettingsStore.h"
#include "ui/main/CaptureStatus.h"
#include "capture/RunMessages.h"
#include "ui/main/CatalogUrl.h"
#include "ui/main/ElidedLabel.h"
#include "ui/main/FindBar.h"
#include "ui/main/HelpCommands.h"
#include "platform/FileNotices.h"
#include "platform/LocalAddresses.h"
#include "ui/main/LogFileLocation.h"
#include "ui/main/MainLayout.h"
#include "ui/main/OptionCommands.h"
#include "ui/main/PacketListModel.h"
#include "ui/main/PacketListView.h"
#include "ui/main/PacketRowText.h"
#include "ui/main/ReplayProgress.h"
#include "resources/ResourceBuilder.h"
#include "resources/DialogTemplateTable.h"
#include "resources/ResourceIds.h"
#include "platform/Resolver.h"
#include "ui/controls/ShellOpen.h"
#include "ui/main/StoredChoices.h"
#include "capture/PacketStore.h"
#include "ui/main/WindowBehaviour.h"
#include "ui/stats/StatsWindow.h"
#include "settings/SettingKeys.h"

namespace Id = ResourceId;

namespace {

// Runs the main window: it builds menu, packet list, hex view and status bar around a capture
// engine, turns command ids into actions and shows the capture's state. Handlers that start or
// stop a capture change m_capture first and then bring the retry timer and the status bar in line
// with it. Refresh does the same for the status texts on a timer. The row store m_rows is shared
// by the engine, the list model, the statistics window and late name lookups, which dictates the
// order of teardown in the destructor.
constexpr int kStatusMilliseconds = 250;
// Lifetime of a status bar message, 15 seconds from the latest ShowMessage call.
constexpr int kMessageMilliseconds = 15000;

// A status bar field: a sunken line that separates it from the field before, then its content.
QWidget* StatusField(QWidget* parent, QWidget* content)
{
    auto* field = new QWidget(parent);
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* line = new QFrame(field);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line);
    // Makes the field the content's parent, so code that hides the content's parentWidget hides
    // the separator line along with it.
    content->setParent(field);
    row->addWidget(content, 1);
    // The status bar lays out the field, not the content, so a policy such as the warning label's
    // Ignored has to be copied here to have an effect.
    field->setSizePolicy(content->sizePolicy());
    return field;
}

// Menu item texts shown as written: a "&" from the catalogue is no mnemonic.
QString MenuText(const std::string& text)
{
    // For example "R&D" becomes "R&&D", which Qt draws as "R&D"; undoubled, the D would be
    // underlined and the "&" lost.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// Creates the controls and connections first and runs OnInitDialog last. m_capture receives a
// factory, not an engine: MakeEngine runs when m_capture asks for one, and reads m_context at that
// moment.
CMainDlg::CMainDlg(MainWindowContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)), m_capture([this] { return MakeEngine(); })
{
    // The table Command searches. Both exit ids share OnExit; an id that is missing here falls
    // through to m_window and then m_help, so a new command needs an entry to reach a member
    // function.
    m_commands = {
        {Id::kStart, &CMainDlg::OnStart},         {Id::kStop, &CMainDlg::OnStop},
        {Id::kAutoStart, &CMainDlg::OnAutoStart}, {Id::kExit, &CMainDlg::OnExit},
        {Id::kTrayExit, &CMainDlg::OnExit},       {Id::kAutoScroll, &CMainDlg::OnAutoScroll},
        {Id::kClear, &CMainDlg::OnClear},         {Id::kLogging, &CMainDlg::OnLogging},
        {Id::kLogShow, &CMainDlg::OnLogShow},     {Id::kLogDelete, &CMainDlg::OnLogDelete},
        {Id::kOpen, &CMainDlg::OnOpen},           {Id::kCopy, &CMainDlg::OnCopy},
        {Id::kResolve, &CMainDlg::OnResolve},     {Id::kRfc, &CMainDlg::OnRfc},
        {Id::kUrl, &CMainDlg::OnUrl},             {Id::kSaveAs, &CMainDlg::OnSaveAs},
        {Id::kStatistics, &CMainDlg::OnStatistics},
    };

    // The table must hold this template and the menu it names, because both lookups are
    // dereferenced directly.
    const DialogTemplate& dialog = *FindDialogTemplate(Id::kMainDialog);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    ResourceBuilder::ApplyDialogTemplate(*this, dialog);
    setWindowIcon(ResourceBuilder::AppIcon());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = ResourceBuilder::BuildMenuBar(*FindMenuTemplate(dialog.menuId), this,
                                              [this](int id) { Command(id); });
    layout->setMenuBar(m_menuBar);
    if (QAction* statistics = ResourceBuilder::FindCommand(m_menuBar, Id::kStatistics))
        statistics->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // Commands raised by the window behaviour come back through Command, the same route the menu
    // bar uses.
    m_window = new WindowBehaviour(*this, *m_menuBar, m_flags, [this] { SaveWindowSettings(); },
                                   [this](int id) { Command(id); });
    m_help = std::make_unique<HelpCommands>(*this, [this](const QUrl& url) { OpenUrl(url); });
    // The keys a desktop program is expected to know, written out (a desktop without key bindings of
    // its own would leave Quit without one); F1 opens the project's pages. Ctrl+E goes with Start or
    // Stop, whichever applies (UpdateMenuStates).
    const std::pair<int, QKeySequence> keys[] = {{Id::kSaveAs, QKeySequence(Qt::CTRL | Qt::Key_S)},
                                                 {Id::kExit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
                                                 {Id::kWeb, QKeySequence(Qt::Key_F1)}};
    for (const auto& [id, key] : keys)
        if (QAction* action = ResourceBuilder::FindCommand(m_menuBar, id))
            action->setShortcut(key);

    // The client area: the list and the hex view are placed by LayoutControls, not by a layout.
    m_client = new QWidget(this);
    // Resizes of m_client then arrive in eventFilter, which is how LayoutControls follows a change
    // of the window's size.
    m_client->installEventFilter(this);
    layout->addWidget(m_client, 1);
    m_list = new PacketListView(m_client);
    m_list->setObjectName(QStringLiteral("list%1").arg(Id::kPacketList));
    // The model works on the same m_rows that MakeEngine hands to the engine.
    m_model = new PacketListModel(m_rows, this);
    m_list->setModel(m_model);
    // The minimum comes from the list's header height, row height and scroll bar width in the
    // current style, so the list has to exist first.
    m_client->setMinimumSize(MinimumClientSize(m_list->horizontalHeader()->sizeHint().height(),
                                               m_list->verticalHeader()->defaultSectionSize(),
                                               m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    m_hexView = new CHexView(m_client);
    m_hexView->setObjectName(QStringLiteral("hex%1").arg(Id::kHexView));
    m_findBar = new FindBar(*this, *m_list, *m_model);
    layout->addWidget(m_findBar);
    BuildStatusBar();
    layout->addWidget(m_statusBar);

    connect(m_list, &PacketListView::rowClicked, this, &CMainDlg::RowClicked);
    connect(m_list, &PacketListView::rowDoubleClicked, this, &CMainDlg::OnOpen);
    connect(m_list, &PacketListView::rowRightClicked, this, &CMainDlg::OnContextMenu);
    connect(m_list, &PacketListView::acceptRequested, this, &QDialog::accept);
    connect(m_list, &PacketListView::rejectRequested, this, &QDialog::reject);
    // An open find bar counts as the user inspecting a match: the list does not follow new rows.
    connect(m_model, &PacketListModel::scrollRequested, this, [this] {
        if (m_follow.Follows(m_flags.autoScroll) && !m_findBar->IsOpen())
            m_list->scrollToBottom();
    });
    // Reports scrolling by the user as one of two events, depending on whether the list came to
    // rest at its bottom.
    connect(m_list, &PacketListView::userScrolled, this, [this](bool atBottom) {
        FollowEvent(atBottom ? ScrollFollow::Event::ScrolledToBottom : ScrollFollow::Event::ScrolledAway);
    });
    connect(m_list, &PacketListView::rowSelected, this, [this] { FollowEvent(ScrollFollow::Event::RowSelected); });
    connect(m_list, &PacketListView::endPressed, this, [this] { FollowEvent(ScrollFollow::Event::EndPressed); });
    connect(m_model, &PacketListModel::captureEnded, this, &CMainDlg::OnCaptureEnded);
    // The row count changes with the list's own batches, not a tick later.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CMainDlg::UpdateRowCount);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CMainDlg::UpdateRowCount);

    // The interval is just prepared here; UpdateRetryTimer starts the timer when a retry is
    // pending.
    m_retryTimer.setInterval(kRetryMilliseconds);
    connect(&m_retryTimer, &QTimer::timeout, this, &CMainDlg::RetryTick);
    m_statusTimer.setInterval(kStatusMilliseconds);
    connect(&m_statusTimer, &QTimer::timeout, this, &CMainDlg::Refresh);
    // From here on Refresh runs about four times a second (1000 / 250), whether or not a capture
    // is active.
    m_statusTimer.start();

    // Late name lookups rewrite the listed rows; set before the first capture can start.
    if (m_context.environment.names)
        m_context.environment.names->SetCallback(
            [this](const std::string& dotted, const std::string& hostName) { m_rows.ReplaceAddress(dotted, hostName); });
    // Comes last because it uses the list, timers and connections made above and may start a
    // capture at once.
    OnInitDialog();
}

// Takes things down in order of dependence: first the lookup callback, which writes to m_rows
// through this window, then the retry timer, so that no tick touches the engine while it goes,
// then the engine and the statistics window.
CMainDlg::~CMainDlg()
{
    if (m_context.environment.names)
        m_context.environment.names->SetCallback({});
    m_retryTimer.stop();
    m_capture.Exit();
    // Its counting thread reads the row store, which goes before the children do.
    delete m_stats;
    m_stats = nullptr;
}

// Brings the finished controls to their starting state. Defaults come first and stored settings
// over them; the engine is created after its parameters are loaded, and a start waits until the
// engine exists and has its flags.
void CMainDlg::OnInitDialog()
{
    // Asks for the layout without the hex view, which is not open at the start.
    const MainLayout initial = ComputeMainLayout(m_client->size(), false);
    m_list->setGeometry(initial.list);
    m_list->setFocus();

    // The widths were made for a narrower dialog font: a column grows where its heading or, for
    // the time, a full time text would not fit in the list's font.
    const int widths[] = {50, 120, 100, 100, 100, 200};
    const QFontMetrics rows = m_list->fontMetrics();
    const QFontMetrics headings = m_list->horizontalHeader()->fontMetrics();
    for (int column = 0; column < PacketListModel::kColumnCount; ++column) {
        // The heading is measured in the header's font and the time sample in the list's font,
        // since the two may differ; the larger width counts.
        int sample = headings.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString());
        if (column == 1)
            sample = std::max(sample, rows.horizontalAdvance(QStringLiteral("00:00:00/00.00.0000")));
        m_list->setColumnWidth(column, FittedColumnWidth(widths[column], sample));
    }
    // The explicit hide matters: without it Qt would show this child together with the window.
    m_hexView->hide();

    // Defaults, then the context's interface index, then the stored choices: each step may
    // overwrite the one before, so the order decides which value wins.
    m_capture.Parameters() = CaptureParameters{};
    m_capture.Parameters().interfaceIndex = m_context.interfaceIndex;
    LoadCaptureChoices(m_capture.Parameters(), LocalIPv4Addresses(), CSettingsStore(), m_context.interfaceGiven);
    m_flags = WindowFlags{};
    LoadWindowSettings();
    // Runs after the fitted widths were set, so that stored column widths replace them.
    RestoreWindowShape();
    m_capture.CreateEngine();
    m_capture.SetFlags(m_flags.autoScroll, m_flags.logging);
    // A replay given on the command line fills the window without waiting for a Start.
    if (m_flags.autoStart || !m_context.environment.replayFile.empty())
        OnStart();
    // OnStart has already done both if it ran; these calls serve a window that waits for the user
    // to start.
    UpdateMenuStates();
    Refresh();
}

// Fills the bar from left to right. Optional fields are created hidden, and the function that
// fills one also shows or hides it, by way of the label's parent, which is the whole field.
void CMainDlg::BuildStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(true);
    const auto makeLabel = [this] {
        auto* label = new QLabel(m_statusBar);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    // Long state, message and warning texts are cut with an ellipsis rather than widening the window.
    m_stateLabel = new ElidedLabel(m_statusBar);
    // The state and the warning take what the other fields leave; those show whole while they fit.
    m_stateLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Stretch 1 here and on the message and warning fields shares the spare width among those
    // three; the counts have no stretch and keep their natural width.
    m_statusBar->addWidget(m_stateLabel, 1);
    m_rowsLabel = makeLabel();
    m_statusBar->addWidget(StatusField(m_statusBar, m_rowsLabel));
    m_droppedLabel = makeLabel();
    m_statusBar->addWidget(StatusField(m_statusBar, m_droppedLabel));
    m_skippedLabel = makeLabel();
    m_statusBar->addWidget(StatusField(m_statusBar, m_skippedLabel));
    m_scrollLabel = new ElidedLabel(m_statusBar);
    m_statusBar->addWidget(StatusField(m_statusBar, m_scrollLabel));

    // A replay's progress: a bar of the file read (none for a pipe) and the bytes and times.
    auto* progress = new QWidget(m_statusBar);
    auto* progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new QProgressBar(progress);
    m_progressBar->setRange(0, 100);
    m_progressBar->setMaximumWidth(120);
    m_progressBar->setMaximumHeight(m_statusBar->fontMetrics().height() + 2);
    m_progressLabel = new ElidedLabel(m_statusBar);
    progressRow->addWidget(m_progressBar);
    progressRow->addWidget(m_progressLabel);
    m_progressField = StatusField(m_statusBar, progress);
    m_statusBar->addWidget(m_progressField);
    // Hidden through its own pointer, not in the loop below: the progress label's parent is the
    // inner widget with the bar, not the field with the separator.
    m_progressField->hide();

    m_messageLabel = new ElidedLabel(m_statusBar);
    m_messageLabel->setObjectName(QStringLiteral("statusMessage"));
    m_statusBar->addWidget(StatusField(m_statusBar, m_messageLabel), 1);
    // Single shot, so an expired message is cleared once, by ShowMessage with an empty text.
    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, this, [this] { ShowMessage(QString()); });
    m_warningLabel = new ElidedLabel(m_statusBar);
    m_warningLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusBar->addWidget(StatusField(m_statusBar, m_warningLabel), 1);
    for (QLabel* optional : {m_scrollLabel, m_messageLabel, m_warningLabel})
        optional->parentWidget()->hide();
    // Asked once and kept; Refresh passes the stored answer to WarningText at every update.
    m_elevated = HasElevatedRights();
}

// Shows one message at a time: a new text replaces the old one and restarts the countdown, and an
// empty text hides the field and stops the timer.
void CMainDlg::ShowMessage(const QString& text)
{
    m_messageLabel->SetFullText(text);
    m_messageLabel->parentWidget()->setVisible(!text.isEmpty());
    if (text.isEmpty())
        m_messageTimer.stop();
    else
        m_messageTimer.start(kMessageMilliseconds);
}

// Counts the model's rows, not those of m_rows, so the figure agrees with what the list shows.
void CMainDlg::UpdateRowCount()
{
    m_rowsLabel->setText(QString::fromStdString(RowCountText(static_cast<std::uint64_t>(m_model->rowCount()))));
}

// Shows the field only while a replay file is set, the capture is on, no end has been reported and
// the engine still runs. If one of these fails, a null engine included, the field is hidden but
// its text stays, which StatusText has to allow for.
void CMainDlg::UpdateProgress(const CaptureControl* engine)
{
    const bool replaying = engine != nullptr && !m_context.environment.replayFile.empty() && m_capture.Capturing() &&
                           !m_ended && engine->IsRunning();
    if (!replaying) {
        m_progressField->hide();
        return;
    }
    // The clock counts milliseconds and the calculation takes seconds: 2500 becomes 2.5.
    const ReplayProgress progress = ComputeReplayProgress(engine->BytesRead(), engine->FileBytes(),
                                                          static_cast<double>(m_replayClock.elapsed()) / 1000.0);
    // A negative percent hides the bar and leaves the text; the value is still raised to 0 to stay
    // within the bar's range of 0 to 100.
    m_progressBar->setVisible(progress.percent >= 0);
    m_progressBar->setValue(std::max(0, progress.percent));
    m_progressLabel->SetFullText(QString::fromStdString(progress.text));
    m_progressField->show();
}

// The factory behind m_capture. It returns null when the context has no makeEngine, which is why
// users of Engine() test the pointer.
std::unique_ptr<CaptureControl> CMainDlg::MakeEngine()
{
    return m_context.makeEngine ? m_context.makeEngine(m_rows) : nullptr;
}

// Takes the context's resolver if there is one; otherwise it creates the system resolver at the
// first call and keeps it for later ones.
Resolver& CMainDlg::NameResolver()
{
    if (m_context.resolver != nullptr)
        return *m_context.resolver;
    if (!m_systemResolver)
        m_systemResolver = std::make_unique<SystemResolver>();
    return *m_systemResolver;
}

// The common entry for ids from the menu bar, the context menu and the window behaviour. The first
// taker wins: options page, handler table, then m_window, whose false result passes the id on to
// m_help.
void CMainDlg::Command(int commandId)
{
    // A non-null page marks an options command even if the string is empty; OnOption then keeps
    // the page asked for before.
    if (const char* page = RequestedOptionsPage(commandId)) {
        OnOption(page);
        return;
    }
    const auto handler = m_commands.find(commandId);
    if (handler != m_commands.end())
        (this->*(handler->second))();
    else if (!m_window->Command(commandId))
        m_help->Command(commandId);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        LayoutControls();
    // The base class decides whether the event goes on to the watched widget; the layout above
    // merely observes it.
    return QDialog::eventFilter(watched, event);
}

// Places the list and, if it is open, the hex view. Besides resizes, it has to run after the hex
// view is shown or hidden, as OnOpen and RowClicked do, or the list would keep its old height.
void CMainDlg::LayoutControls()
{
    // Uses isHidden, not isVisible, because a view that was told to show counts as open even while
    // the window itself is not on screen.
    const bool hexShown = !m_hexView->isHidden();
    const MainLayout layout = ComputeMainLayout(m_client->size(), hexShown);
    m_list->setGeometry(layout.list);
    if (!hexShown)
        return;
    m_hexView->setGeometry(layout.hex);
    // Under some window managers the frame is not known yet (a 1 by 1 frame) when the view first opens.
    m_hexView->SetBytesPerRow(HexBytesPerRow(std::max(frameGeometry().width(), width())));
    m_hexView->update();
}

// Makes a menu tick follow the flag, which is the value that counts; an id the menu lacks is
// ignored.
void CMainDlg::SetChecked(int commandId, bool checked)
{
    if (QAction* action = ResourceBuilder::FindCommand(m_menuBar, commandId))
        action->setChecked(checked);
}

// Moves Ctrl+E between Start and Stop so that one of them holds it at a time: Qt treats a shortcut
// shared by two enabled actions as ambiguous and triggers neither.
void CMainDlg::UpdateMenuStates()
{
    const QKeySequence startStop(Qt::CTRL | Qt::Key_E);
    const bool capturing = m_capture.Capturing();
    if (QAction* start = ResourceBuilder::FindCommand(m_menuBar, Id::kStart)) {
        start->setEnabled(m_capture.StartEnabled());
        start->setShortcut(capturing ? QKeySequence() : startStop);
    }
    if (QAction* stop = ResourceBuilder::FindCommand(m_menuBar, Id::kStop)) {
        stop->setEnabled(m_capture.StopEnabled());
        stop->setShortcut(capturing ? startStop : QKeySequence());
    }
}

void CMainDlg::UpdateRetryTimer()
{
    if (m_capture.RetryPending()) {
        // A running timer is left alone, since starting it again would begin the interval anew and
        // put off the next retry.
        if (!m_retryTimer.isActive())
            m_retryTimer.start();
    } else {
        m_retryTimer.stop();
    }
}

// Loads the flags and applies those that change the window, then the menu ticks. Auto scroll and
// logging reach m_capture separately, through SetFlags.
void CMainDlg::LoadWindowSettings()
{
    const CSettingsStore store;
    LoadWindowFlags(m_flags, store);
    SetStaysOnTop(*this, m_flags.alwaysOnTop);
    m_window->ApplyTransparent(m_flags.transparent);
    SetChecked(Id::kAlwaysOnTop, m_flags.alwaysOnTop);
    SetChecked(Id::kAutoStart, m_flags.autoStart);
    SetChecked(Id::kAutoScroll, m_flags.autoScroll);
    SetChecked(Id::kLogging, m_flags.logging);
    SetChecked(Id::kTransparent, m_flags.transparent);
}

void CMainDlg::SaveWindowSettings()
{
    SaveWindowFlags(m_flags, CSettingsStore());
}

void CMainDlg::RestoreWindowShape()
{
    const CSettingsStore store;
    const QByteArray geometry =
        QByteArray::fromBase64(QByteArray::fromStdString(store.GetString(SettingKey::kWindowGeometry)));
    // An empty setting, as before the first save, leaves the size from the template.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const std::vector<int> widths =
        ParseColumnWidths(store.GetString(SettingKey::kListColumnWidths), PacketListModel::kColumnCount);
    // Runs over what the parser returned, so an empty result leaves the fitted widths in place.
    for (std::size_t column = 0; column < widths.size(); ++column)
        m_list->setColumnWidth(static_cast<int>(column), widths[column]);
}

void CMainDlg::SaveWindowShape()
{
    const CSettingsStore store;
    // saveGeometry yields binary data; base64 makes it text that a string setting can hold, and
    // RestoreWindowShape decodes it again.
    store.SetString(SettingKey::kWindowGeometry, saveGeometry().toBase64().toStdString());
    std::vector<int> widths;
    for (int column = 0; column < PacketListModel::kColumnCount; ++column)
        widths.push_back(m_list->columnWidth(column));
    store.SetString(SettingKey::kListColumnWidths, ColumnWidthsText(widths));
}

void CMainDlg::done(int result)
{
    // Every end of the window comes here (Enter, Escape, close, Exit): its shape is kept for the next start.
    SaveWindowShape();
    QDialog::done(result);
}

// Clears the end mark first, so that Refresh does not report the previous run's end for the new
// one, and hands over the flags before the restart.
void CMainDlg::RestartCapture()
{
    m_ended = false;
    m_capture.SetFlags(m_flags.autoScroll, m_flags.logging);
    m_capture.Restart();
    UpdateRetryTimer();
    Refresh();
}

// Refreshes the texts when m_capture reports a change, but checks the timer every time, so that it
// stops once no retry is pending.
void CMainDlg::RetryTick()
{
    if (m_capture.RetryTick())
        Refresh();
    UpdateRetryTimer();
}

void CMainDlg::OnStart()
{
    m_ended = false;
    // UpdateProgress measures the replay time from here.
    m_replayClock.start();
    m_capture.SetFlags(m_flags.autoScroll, m_flags.logging);
    m_capture.Start();
    // A start can leave a retry pending, so the timer is matched to m_capture before the menu and
    // status bar are.
    UpdateRetryTimer();
    UpdateMenuStates();
    Refresh();
}

void CMainDlg::OnStop()
{
    m_capture.Stop();
    UpdateRetryTimer();
    UpdateMenuStates();
    Refresh();
}

// Ends the program, not just the dialog. The engine is shut down and the tray icon removed first,
// and done has to run before the process is told to end, because it saves the window's shape.
void CMainDlg::OnExit()
{
    m_retryTimer.stop();
    m_capture.Exit();
    m_window->RemoveTrayIcon();
    done(QDialog::Accepted);
    if (m_context.exitProcess)
        m_context.exitProcess(1);
    else
        QCoreApplication::exit(1);
}

void CMainDlg::OnOption(const char* page)
{
    // An empty page keeps m_requestedPage, so the dialog is asked for the same page as last time.
    if (*page != '\0')
        m_requestedPage = page;
    OptionServices services;
    services.packetStore = m_context.packetStore;
    services.catalogPath = m_context.catalogPath;
    // The dialog receives m_capture's own parameters. A false result skips both the saving and the
    // restart, so the capture goes on undisturbed.
    if (RunOptionsDialog(this, services, m_requestedPage, m_capture.Parameters())) {
        SaveCaptureChoices(m_capture.Parameters(), LocalIPv4Addresses(), CSettingsStore());
        RestartCapture();
    }
}

// Takes effect the next time a window is set up, when OnInitDialog reads the flag; a running
// capture is not touched.
void CMainDlg::OnAutoStart()
{
    m_flags.autoStart = !m_flags.autoStart;
    SetChecked(Id::kAutoStart, m_flags.autoStart);
    SaveWindowSettings();
}

void CMainDlg::OnAutoScroll()
{
    // Flipped before FollowEvent, which reads the flag to decide whether to show the paused hint.
    m_flags.autoScroll = !m_flags.autoScroll;
    SetChecked(Id::kAutoScroll, m_flags.autoScroll);
    if (m_flags.autoScroll)
        FollowEvent(ScrollFollow::Event::AutoScrollTurnedOn);
    m_capture.SetFlags(m_flags.autoScroll, m_flags.logging);
    SaveWindowSettings();
}

void CMainDlg::OnLogging()
{
    m_flags.logging = !m_flags.logging;
    SetChecked(Id::kLogging, m_flags.logging);
    // Hands the new value to m_capture at once, without a restart.
    m_capture.SetFlags(m_flags.autoScroll, m_flags.logging);
    SaveWindowSettings();
}

void CMainDlg::OnClear()
{
    PacketStore* folder = m_context.packetStore;
    // The folder clean-up goes in as a callback, so the model decides at which point of its own
    // clearing the files go. Without a packet store the callback does nothing.
    m_model->Clear([folder] {
        if (folder != nullptr)
            folder->ClearTempFolder();
    });
    FollowEvent(ScrollFollow::Event::Cleared);
    Refresh();
}

void CMainDlg::OnLogShow()
{
    // The file name is read from the settings at each call, so a name changed in the meantime is
    // picked up; an empty location opens nothing.
    const QString path = LogFileLocation(CSettingsStore().GetString(SettingKey::kLogFileName), QDir::currentPath());
    if (!path.isEmpty())
        OpenUrl(QUrl::fromLocalFile(path));
}

// Works out the path with the same inputs as OnLogShow, so it deletes the file that command would
// open. The result of the removal is not used: a missing file is no error here.
void CMainDlg::OnLogDelete()
{
    const QString path = LogFileLocation(CSettingsStore().GetString(SettingKey::kLogFileName), QDir::currentPath());
    if (!path.isEmpty())
        QFile::remove(path);
}

// The count handed over is the number of rows listed when the command runs. An empty report leaves
// the current status message as it is.
void CMainDlg::OnSaveAs()
{
    const QString report = RunSaveAs(this, m_rows, static_cast<std::size_t>(m_model->rowCount()),
                                      m_context.packetStore, m_context.chooseSaveFile);
    if (!report.isEmpty())
        ShowMessage(report);
}

// Creates the statistics window at first use and raises the same one afterwards. Its callback
// tells whether a live capture runs and so answers false throughout a replay. As the callback
// captures this window, the destructor deletes the statistics window before the members go.
void CMainDlg::OnStatistics()
{
    if (m_stats == nullptr) {
        const bool replay = !m_context.environment.replayFile.empty();
        m_stats = new StatsWindow(m_rows, [this, replay] { return !replay && m_capture.Capturing(); }, this);
    }
    m_stats->show();
    m_stats->raise();
    m_stats->activateWindow();
}

// Prefers the context's opener; the fallback counts as a success only above kShellOpenFailedMax. A
// failure is answered with a beep, not a message.
void CMainDlg::OpenUrl(const QUrl& url)
{
    const bool opened = m_context.openUrl ? m_context.openUrl(url)
                                          : ShellOpenWithFallback(url.toString(QUrl::FullyEncoded)) > kShellOpenFailedMax;
    if (opened)
        return;
    if (m_context.beep)
        m_context.beep();
    else
        QApplication::beep();
}

std::string CMainDlg::RowText(int row, int column) const
{
    return m_rows.Text(static_cast<std::size_t>(row), column);
}

// Closes the hex view, which shows the datagram opened before the click, and gives its space back
// to the list.
void CMainDlg::RowClicked()
{
    m_hexView->hide();
    LayoutControls();
}

// The one place where the follow state changes: it records the event, updates the paused hint from
// the new state, and jumps to the newest row for the two events by which the user asks for that.
void CMainDlg::FollowEvent(ScrollFollow::Event event)
{
    m_follow.On(event);
    const bool paused = m_follow.ShowsPaused(m_flags.autoScroll);
    m_scrollLabel->SetFullText(paused ? QStringLiteral("Auto scroll paused (End resumes)") : QString());
    m_scrollLabel->parentWidget()->setVisible(!m_scrollLabel->FullText().isEmpty());
    if (event == ScrollFollow::Event::EndPressed || event == ScrollFollow::Event::AutoScrollTurnedOn)
        m_list->scrollToBottom();
}

// Shows the selected row's datagram, read back from the packet store under a name made from
// columns 0 and 1. If there is no store or no such datagram, a message says so and the hex view
// stays as it was.
void CMainDlg::OnOpen()
{
    const int row = m_list->SelectedRow();
    if (row < 0)
        return;
    const std::string name = PacketStore::FileName(RowText(row, 0), RowText(row, 1));
    const std::optional<std::string> bytes =
        m_context.packetStore != nullptr ? m_context.packetStore->ReadDatagram(name) : std::nullopt;
    if (!bytes) {
        ShowMessage(QString::fromStdString(NotHeldText(RowText(row, 0))));
        return;
    }
    m_hexView->SetData(reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
    m_hexView->SetOptions(true, true, true, true);
    FollowEvent(ScrollFollow::Event::HexViewOpened);
    // Must come before LayoutControls, which gives the hex view a place only when it is not
    // hidden.
    m_hexView->show();
    LayoutControls();
    // The list has just lost the hex view's height: keep the row being read in view.
    m_list->scrollTo(m_model->index(row, 0));
}

// Returns null without a selected row. Otherwise the caller has to delete the menu, as
// OnContextMenu does; left to the window as its parent, one would pile up per call.
QMenu* CMainDlg::CreateContextMenu()
{
    const int row = m_list->SelectedRow();
    if (row < 0)
        return nullptr;
    QMenu* menu = ResourceBuilder::BuildPopupMenu(*FindMenuTemplate(Id::kListContextMenu), this,
                                                  [this](int id) { Command(id); });
    menu->setDefaultAction(ResourceBuilder::FindCommand(menu, Id::kOpen));

    // The number taken from the protocol column is the key for all three catalogue lookups below.
    const int protocol = ProtocolNumberOfColumn(RowText(row, 2));
    const CProtocolCatalog catalog = m_context.catalogPath.empty() ? CProtocolCatalog()
                                                                   : CProtocolCatalog(m_context.catalogPath);
    const ContextMenuTexts texts =
        BuildContextMenuTexts(catalog.GetDescription(protocol), catalog.GetRfc(protocol), catalog.GetUrl(protocol));
    if (QAction* rfc = ResourceBuilder::FindCommand(menu, Id::kRfc)) {
        rfc->setText(MenuText(texts.rfcText));
        rfc->setEnabled(texts.rfcEnabled);
    }
    if (QAction* url = ResourceBuilder::FindCommand(menu, Id::kUrl)) {
        url->setText(MenuText(texts.urlText));
        url->setEnabled(texts.urlEnabled);
    }
    return menu;
}

void CMainDlg::OnContextMenu(const QPoint& globalPos)
{
    QMenu* menu = CreateContextMenu();
    if (menu == nullptr)
        return;
    // exec returns after the menu has closed and the chosen command has run, so the menu can be
    // deleted right away. Its own event loop keeps timers such as the status refresh going
    // meanwhile.
    menu->exec(globalPos);
    delete menu;
}

void CMainDlg::OnCopy()
{
    const int row = m_list->SelectedRow();
    if (row < 0)
        return;
    RowColumns columns;
    // Columns 0 to 5, the same six that get widths in OnInitDialog.
    for (int column = 0; column < 6; ++column)
        columns[static_cast<std::size_t>(column)] = RowText(row, column);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(CopyLine(columns)));
}

void CMainDlg::OnResolve()
{
    const int row = m_list->SelectedRow();
    if (row < 0)
        return;
    // The two address columns switch independently, so a row with one name and one dotted address
    // has both turned round. The lookups run within this call, and the window waits for them; a
    // failed one writes the same text back.
    for (const int column : {3, 4})
        m_model->SetAddressText(row, column, ToggleAddress(RowText(row, column), NameResolver()));
}

void CMainDlg::OnRfc()
{
    const int row = m_list->SelectedRow();
    if (row < 0)
        return;
    const CProtocolCatalog catalog = m_context.catalogPath.empty() ? CProtocolCatalog()
                                                                   : CProtocolCatalog(m_context.catalogPath);
    // No usable entry for the protocol means no URL, and the command then does nothing.
    if (const auto url = CatalogUrl(catalog.GetRfc(ProtocolNumberOfColumn(RowText(row, 2))), QDir::currentPath()))
        OpenUrl(*url);
}

// Takes the same path as OnRfc with the catalogue's URL entry in place of its RFC entry.
void CMainDlg::OnUrl()
{
    const int row = m_list->SelectedRow();
    if (row < 0)
        return;
    const CProtocolCatalog catalog = m_context.catalogPath.empty() ? CProtocolCatalog()
                                                                   : CProtocolCatalog(m_context.catalogPath);
    if (const auto url = CatalogUrl(catalog.GetUrl(ProtocolNumberOfColumn(RowText(row, 2))), QDir::currentPath()))
        OpenUrl(*url);
}

// Stores how the run ended, because Refresh builds the state text anew at each tick. The mark
// stays until OnStart or RestartCapture clears it.
void CMainDlg::OnCaptureEnded(bool failed, const QString& message)
{
    m_ended = true;
    m_endFailed = failed;
    m_endMessage = message.toStdString();
    // The status bar shows it; standard error keeps it for whoever started the window from a shell.
    if (failed && !message.isEmpty())
        std::fprintf(stderr, "halvern: %s\n", qPrintable(message));
    Refresh();
}

// Joins the fields into one line in the order of the bar. It reads FullText, since an elided label
// may display a shortened text. Empty optional fields are left out; progress is judged by whether
// its field is hidden, because its text outlives the replay.
QString CMainDlg::StatusText() const
{
    QString text = m_stateLabel->FullText() + QStringLiteral(" | ") + m_rowsLabel->text() + QStringLiteral(" | ") +
                   m_droppedLabel->text() + QStringLiteral(" | ") + m_skippedLabel->text();
    const QString progress = m_progressField->isHidden() ? QString() : m_progressLabel->FullText();
    for (const QString& field :
         {m_scrollLabel->FullText(), progress, m_messageLabel->FullText(), m_warningLabel->FullText()})
        if (!field.isEmpty())
            text += QStringLiteral(" | ") + field;
    return text;
}

void CMainDlg::ShowFileNotices()
{
    // A settings file that cannot be used loses every change: that gets a box of its own. A file
    // that is not used goes to the status bar's message field.
    QStringList lines;
    QStringList settings;
    for (const FileNotices::Notice& notice : FileNotices::Shared().Take())
        (notice.kind == FileNotices::Kind::Settings ? settings : lines) << QString::fromStdString(notice.line);
    // Joined into one text, because a second ShowMessage would replace the first.
    if (!lines.isEmpty())
        ShowMessage(lines.join(QStringLiteral("; ")));
    for (const QString& text : settings) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Halvern"), text, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("settingsProblem"));
        // open returns at once and nobody waits for the box, so it deletes itself when closed. A
        // blocking box would hold up Refresh, which calls this function.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

// Rebuilds the status bar from the current state of engine, model and context. It runs on the
// timer and directly after commands that change the capture, so it must cope with a missing
// engine.
void CMainDlg::Refresh()
{
    ShowFileNotices();
    // Polled before the texts are put together, so that the row count below includes what the poll
    // brought in.
    m_model->PollNow();
    CaptureStatus status;
    status.capturing = m_capture.Capturing();
    status.retrying = m_capture.RetryPending();
    status.ended = m_ended;
    status.endFailed = m_endFailed;
    status.endMessage = m_endMessage;
    status.replayFile = m_context.environment.replayFile;
    // May be null, in which case the counts further down read as zero.
    const CaptureControl* engine = m_capture.Engine();
    if (engine != nullptr)
        status.lastError = engine->LastError();
    // A replay or a pending retry leaves the bound address empty.
    if (status.capturing && !status.retrying && status.replayFile.empty()) {
        const std::vector<LocalAddress> addresses = LocalIPv4Addresses();
        const int index = m_capture.Parameters().interfaceIndex;
        // The address list is read afresh at each update and may have become shorter than the
        // chosen index; the bound address then stays empty.
        if (index >= 0 && static_cast<std::size_t>(index) < addresses.size()) {
            in_addr address{};
            // Stored without conversion, as inet_ntop expects the address in network byte order.
            address.s_addr = addresses[static_cast<std::size_t>(index)].address;
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &address, text, sizeof text) != nullptr)
                status.boundAddress = text;
        }
    }
    m_stateLabel->SetFullText(QString::fromStdString(CaptureStateText(status)));
    UpdateRowCount();
    m_droppedLabel->setText(QString::fromStdString(DroppedText(engine != nullptr ? engine->Dropped() : 0)));
    m_skippedLabel->setText(QString::fromStdString(SkippedText(engine != nullptr ? engine->Skipped() : 0)));
    const std::string messages = m_context.environment.messages ? m_context.environment.messages->Text() : std::string();
    m_warningLabel->SetFullText(
        QString::fromStdString(WarningText(engine != nullptr ? engine->FailedWrites() : 0, m_elevated, messages)));
    m_warningLabel->parentWidget()->setVisible(!m_warningLabel->FullText().isEmpty());
    UpdateProgress(engine);
}
