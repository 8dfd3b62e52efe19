// Tests of the main window's presentation: Always on Top, Transparent, the tray icon and menu, the tray
// button, the mIRC item and the Help menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

#include "ui/main/CAboutDlg.h"
#include "ui/main/CMainDlg.h"
#include "settings/CSettingsStore.h"
#include "ui/main/CaptionButton.h"
#include "ui/main/PacketListModel.h"
#include "resources/ResourceBuilder.h"
#include "resources/ResourceIds.h"
#include "tests/support/TempDir.h"
#include "ui/main/WindowBehaviour.h"
#include "settings/SettingKeys.h"

namespace {

namespace Id = ResourceId;

// Opens main windows whose links, beeps and exit go to callbacks that only record, so a test can
// read what the window asked for. The window and the fixture's store use the same settings file,
// which lets a test check what was written and lets a second window pick it up. The callbacks
// capture the fixture, so a window must not outlive it.
class WindowBehaviourTest : public testing::Test {
protected:
    // Written before MakeWindow runs, so the window finds Auto start off in its settings.
    void SetUp() override { store.SetBool(SettingKey::kAutoStart, false); }

    std::unique_ptr<CMainDlg> MakeWindow()
    {
        MainWindowContext context;
        // The address is recorded before the answer is given, so a refused link counts in opened
        // too.
        context.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return openable;
        };
        context.beep = [this] { ++beeps; };
        context.exitProcess = [this](int status) { exitStatus = status; };
        auto window = std::make_unique<CMainDlg>(std::move(context));
        window->show();
        return window;
    }

    static QAction* Item(const QWidget* menu, int id) { return ResourceBuilder::FindCommand(menu, id); }

    // Runs command while a modal box is expected; inspect sees it and closes it.
    static void WithModal(CMainDlg& window, int command, const std::function<void(QWidget*)>& inspect)
    {
        bool seen = false;
        // Command does not return while a modal box runs, so the inspection is queued first and
        // fires inside the box's own event loop. Queued after Command, it would come too late to
        // close the box.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            seen = modal != nullptr;
            // modal is null if no box came up, so inspect has to check it first. A failed ASSERT
            // in inspect returns from inspect alone; the box is still closed below and Command can
            // return.
            inspect(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
        window.Command(command);
        EXPECT_TRUE(seen) << command;
    }

    // The members are built from top to bottom: the directory has to exist before the variable,
    // the working directory and the store that take their paths from it.
    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    CSettingsStore store{(dir / "settings.ini").string()};
    std::vector<QUrl> opened;
    bool openable = true;  // what the fake desktop answers
    int beeps = 0;
    // No exit status has been passed yet; a test that expects an exit checks for another value.
    int exitStatus = -1;
};

// The menu bar and the tray menu have separate command ids for one flag, so a toggle by either
// must show in the window flag, in both check marks and in the store.
TEST_F(WindowBehaviourTest, AlwaysOnTopFromBothMenusTogglesOneStoredState)
{
    auto window = MakeWindow();
    WindowBehaviour& behaviour = window->Window();
    QMenu* tray = behaviour.TrayMenu();
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    window->Command(Id::kAlwaysOnTop);
    EXPECT_TRUE(window->Flags().alwaysOnTop);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a shown widget when its window flags are set, so a toggle that does not show the
    // window again would make it vanish.
    EXPECT_TRUE(window->isVisible()) << "changing the flag keeps the window shown";
    EXPECT_TRUE(Item(window->MenuBar(), Id::kAlwaysOnTop)->isChecked());
    EXPECT_EQ(store.GetString(SettingKey::kAlwaysOnTop), "TRUE");
    // The tray menu is not popped up here, so its signal is sent by hand before the check mark is
    // read.
    emit tray->aboutToShow();
    EXPECT_TRUE(Item(tray, Id::kTrayAlwaysOnTop)->isChecked());

    window->Command(Id::kTrayAlwaysOnTop);
    EXPECT_FALSE(window->Flags().alwaysOnTop);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(Item(window->MenuBar(), Id::kAlwaysOnTop)->isChecked());
    EXPECT_EQ(store.GetString(SettingKey::kAlwaysOnTop), "FALSE");
    emit tray->aboutToShow();
    EXPECT_FALSE(Item(tray, Id::kTrayAlwaysOnTop)->isChecked());

    // The third toggle turns the flag on again. The window is destroyed before the next one is
    // made, so the state can only arrive through the settings file.
    window->Command(Id::kTrayAlwaysOnTop);
    window.reset();
    auto reopened = MakeWindow();
    EXPECT_TRUE(reopened->Flags().alwaysOnTop) << "the stored state is taken at the next opening";
    EXPECT_TRUE(reopened->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Item(reopened->MenuBar(), Id::kAlwaysOnTop)->isChecked());
}

TEST_F(WindowBehaviourTest, TransparentTwiceLeavesTheWindowOpaque)
{
    auto window = MakeWindow();
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    window->Command(Id::kTransparent);
    // 200 / 255 is about 0.784; the tolerance accepts 0.774 to 0.794.
    EXPECT_NEAR(window->windowOpacity(), 200.0 / 255.0, 0.01);
    EXPECT_TRUE(window->Flags().transparent);
    EXPECT_TRUE(Item(window->MenuBar(), Id::kTransparent)->isChecked());
    EXPECT_EQ(store.GetString(SettingKey::kTransparent), "TRUE");
    window->Command(Id::kTransparent);
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    EXPECT_FALSE(window->Flags().transparent);
    EXPECT_FALSE(Item(window->MenuBar(), Id::kTransparent)->isChecked());
    EXPECT_EQ(store.GetString(SettingKey::kTransparent), "FALSE");
}

TEST_F(WindowBehaviourTest, IconizeAddsTheTrayIconAndRestoreMinimizeMaximizeRemoveIt)
{
    auto window = MakeWindow();
    WindowBehaviour& behaviour = window->Window();
    EXPECT_FALSE(behaviour.TrayIconShown()) << "no icon at start-up";
    EXPECT_EQ(behaviour.Tray()->toolTip(), QStringLiteral("Halvern"));

    // The same command is listed twice so that the six ways back run a second time on a window
    // that has already been to the tray: 2 x 6 = 12 trips.
    for (const int away : {Id::kIconize, Id::kIconize}) {
        for (const int back : {Id::kRestore, Id::kTrayRestore, Id::kMinimize, Id::kTrayMinimize, Id::kMaximize,
                               Id::kTrayMaximize}) {
            window->Command(away);
            EXPECT_TRUE(behaviour.TrayIconShown());
            // The offscreen platform has no tray, so the window is minimised rather than hidden.
            EXPECT_TRUE(window->isMinimized() || window->isHidden());
            window->Command(back);
            EXPECT_FALSE(behaviour.TrayIconShown()) << back;
            // Qt counts a minimised window as visible, so this holds for the two minimise commands
            // as well.
            EXPECT_TRUE(window->isVisible()) << back;
        }
    }
    // The loop ended with a maximise command, so Restore has to clear that state too, not only the
    // minimised one.
    window->Command(Id::kRestore);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FALSE(window->isMaximized());
    window->Command(Id::kMaximize);
    EXPECT_TRUE(window->isMaximized());
    window->Command(Id::kRestore);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_FALSE(behaviour.TrayIconShown()) << "deleting an icon that is not shown is harmless";
}

// Hiding a QDialog normally ends its exec(), which would close the main window on its way to the
// tray. The steps run as nested timers inside exec(), and the last one ends it with reject().
TEST_F(WindowBehaviourTest, WithATrayIconizeHidesTheWindowAndItsModalRunGoesOn)
{
    auto window = MakeWindow();
    WindowBehaviour& behaviour = window->Window();
    // Replaces the platform's answer, so Iconize takes the path that hides the window even
    // offscreen.
    behaviour.SetTrayAvailable([] { return true; });
    bool hiddenWhileRunning = false;
    QTimer::singleShot(0, [&] {
        window->Command(Id::kIconize);
        // The pause lets the event loop handle the hiding first. Had the run ended there, this
        // step would not have set hiddenWhileRunning in time and the check after exec() would
        // fail.
        QTimer::singleShot(20, [&] {
            hiddenWhileRunning = window->isHidden() && behaviour.TrayIconShown();
            emit behaviour.Tray()->activated(QSystemTrayIcon::Trigger);
            QTimer::singleShot(20, [&] {
                EXPECT_TRUE(window->isVisible());
                EXPECT_FALSE(behaviour.TrayIconShown());
                window->reject();
            });
        });
    });
    window->exec();
    EXPECT_TRUE(hiddenWhileRunning) << "the modal run outlives the trip to the tray";
}

// Setting the flag hides and shows the window again, which must not end exec() either. Each result
// is stored after a short pause in the loop and checked once the run is over.
TEST_F(WindowBehaviourTest, AlwaysOnTopOnTheShownWindowKeepsItsModalRunAndItsRows)
{
    auto window = MakeWindow();
    window->Rows().AppendRow(RowTexts{"t", "UDP/17", "10.0.0.1", "10.0.0.2", "x"}, false, {});
    window->Refresh();
    bool runningAfterOn = false, runningAfterOff = false;
    QTimer::singleShot(0, [&] {
        window->Command(Id::kAlwaysOnTop);
        QTimer::singleShot(20, [&] {
            runningAfterOn = window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            window->Command(Id::kAlwaysOnTop);
            QTimer::singleShot(20, [&] {
                runningAfterOff = window->isVisible() && !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                // 42 is neither Accepted (1) nor Rejected (0), so a run ended by anything else
                // returns another value.
                window->done(42);
            });
        });
    });
    EXPECT_EQ(window->exec(), 42) << "only the test's own end stops the run";
    EXPECT_TRUE(runningAfterOn);
    EXPECT_TRUE(runningAfterOff);
    EXPECT_EQ(window->Model()->rowCount(), 1);
}

TEST_F(WindowBehaviourTest, ALeftClickOnTheTrayIconRestoresAndTheTrayMenuIsSetUp)
{
    auto window = MakeWindow();
    WindowBehaviour& behaviour = window->Window();
    window->Command(Id::kIconize);
    // Context is the right click and Trigger the left one. Only the second may restore the window,
    // or the menu could not be used while the icon is there.
    emit behaviour.Tray()->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(behaviour.TrayIconShown()) << "a right click only opens the menu";
    emit behaviour.Tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(behaviour.TrayIconShown());
    EXPECT_FALSE(window->isMinimized());

    QMenu* tray = behaviour.TrayMenu();
    EXPECT_EQ(behaviour.Tray()->contextMenu(), tray);
    emit tray->aboutToShow();
    EXPECT_EQ(tray->defaultAction(), Item(tray, Id::kTrayRestore));

    // The click above removed the icon, so it is put back to give Exit one to remove.
    window->Command(Id::kIconize);
    Item(tray, Id::kTrayExit)->trigger();
    // The exit callback only records the status, so the process and the window live on and the
    // icon can still be checked.
    EXPECT_EQ(exitStatus, 1);
    EXPECT_FALSE(behaviour.TrayIconShown()) << "Exit removes the tray icon";
}

TEST_F(WindowBehaviourTest, TheTrayButtonSitsInTheMenuBarsCornerAndSendsTheWindowToTheTray)
{
    auto window = MakeWindow();
    CaptionButton* button = window->Window().Button();
    ASSERT_NE(button, nullptr);
    // The corner holds the button's parent, a widget around it, and not the button itself.
    EXPECT_EQ(window->MenuBar()->cornerWidget(Qt::TopRightCorner), button->parentWidget());
    const QPoint centre = button->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), button->mapToGlobal(QPointF(centre)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    // A click takes both events. The release names the left button as its cause but no button as
    // still held, as Qt reports a real one.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(centre), button->mapToGlobal(QPointF(centre)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_TRUE(window->Window().TrayIconShown());
}

TEST_F(WindowBehaviourTest, TheMircItemIsGreyedAndItsCommandFindsNoWindow)
{
    auto window = MakeWindow();
    EXPECT_FALSE(Item(window->MenuBar(), Id::kMirc)->isEnabled());
    const QRect before = window->geometry();
    // Command goes past the greyed item and runs the handler itself. With no window to attach to,
    // it must leave the parent, the visibility and the geometry as they were.
    window->Command(Id::kMirc);
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), before);
}

TEST_F(WindowBehaviourTest, HelpContentsSaysItIsNotAvailable)
{
    auto window = MakeWindow();
    EXPECT_FALSE(Item(window->MenuBar(), Id::kHelpContents)->isEnabled());
    // The item is greyed, so the box is reached by sending the command directly.
    WithModal(*window, Id::kHelpContents, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Not Available HELP"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Sorry ..."));
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->parentWidget(), window.get());
    });
}

TEST_F(WindowBehaviourTest, TheHelpLinksOpenTheProjectsAddresses)
{
    auto window = MakeWindow();
    for (const int id : {Id::kIrc, Id::kWeb, Id::kMail})
        Item(window->MenuBar(), id)->trigger();
    // Checked with ASSERT because the lines below index into the list.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("irc://irc.example.org/halvern")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://halvern.example.org/")));
    EXPECT_EQ(opened[2], QUrl(QStringLiteral("mailto:halvern@example.org")));
    EXPECT_EQ(beeps, 0);

    // Nothing on the desktop takes them: each beeps, as the About box's links do.
    openable = false;
    for (const int id : {Id::kIrc, Id::kWeb, Id::kMail})
        Item(window->MenuBar(), id)->trigger();
    // The three refused links are recorded too, 3 + 3 = 6, while the beeps count only the
    // refusals.
    EXPECT_EQ(opened.size(), 6u);
    EXPECT_EQ(beeps, 3);
}

TEST_F(WindowBehaviourTest, AboutRunsTheAboutBoxModally)
{
    auto window = MakeWindow();
    WithModal(*window, Id::kAbout, [](QWidget* modal) {
        auto* about = qobject_cast<CAboutDlg*>(modal);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("Information about Halvern"));
    });
}

}  // namespace
