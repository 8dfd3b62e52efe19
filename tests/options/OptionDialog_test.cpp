// Tests of the options dialog: start pages, lazy pages, Apply, OK, Cancel, Escape and Enter, and the Option commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "ui/controls/CCaptionStatic.h"
#include "ui/options/CDnsOptDlg.h"
#include "ui/options/CGeneralOptDlg.h"
#include "ui/options/COptionDlg.h"
#include "ui/options/COptionSubDlg.h"
#include "settings/CSettingsStore.h"
#include "ui/main/OptionCommands.h"
#include "resources/OptionResourceIds.h"
#include "resources/ResourceIds.h"
#include "tests/support/TempDir.h"
#include "capture/PacketStore.h"
#include "settings/SettingKeys.h"

namespace {

namespace Id = OptionId;

// A page that counts what the dialog asks of it and may refuse its data.
class CountingPage : public COptionSubDlg {
public:
    explicit CountingPage(int templateId) : COptionSubDlg(templateId) {}
    // Returning false is how a page refuses; the dialog then stays open on OK and saves nothing.
    bool DoDataExchange() override
    {
        ++exchanges;
        return accept;
    }
    // OK reaches a page through this call and Apply through OnApply. Forwarding one to the other
    // lets applies count the saves from both.
    void OnEndPage(int code) override
    {
        if (code == kIdOk)
            OnApply();
    }
    void OnApply() override { ++applies; }
    int exchanges = 0;
    int applies = 0;
    bool accept = true;
};

// store opens the same file that the environment variable names, so the tests can write what a
// page loads and read what it saved. dir is declared first because the other members use its path.
class OptionDialogTest : public ::testing::Test {
protected:
    // Gives the pages known values to load, so a later difference in the store comes from the
    // test's own actions.
    void SetUp() override
    {
        store.SetBool(SettingKey::kAutoDNSResolve, false);
        store.SetBool(SettingKey::kUseDNSFile, true);
        store.SetString(SettingKey::kDNSFileLocation, "Resource/FileDNS.txt");
        store.SetString(SettingKey::kLogFileName, "Resource/FileLog.txt");
        store.SetBool(SettingKey::kTempFile, true);
        store.SetString(SettingKey::kTempFileMaxSZ, "5");
    }

    // Runs an Option command's dialog; act gets the dialog once it is on screen and ends it.
    bool RunCommand(int commandId, const std::function<void(COptionDlg&)>& act)
    {
        std::string requested;
        // A command may have no page name, null or empty. requested then stays empty and the
        // dialog opens on its first page; a null pointer must not reach the string assignment.
        if (const char* page = RequestedOptionsPage(commandId); page != nullptr && *page != '\0')
            requested = page;
        bool acted = false;
        // Queued before RunOptionsDialog because that call blocks in the dialog's modal loop,
        // where the timer fires.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<COptionDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no options dialog";
                return;
            }
            QCoreApplication::processEvents();  // the deferred page switch
            acted = true;
            act(*dialog);
            // Ends a dialog that act left open, so that the modal loop returns.
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected);
        });
        OptionServices services;
        services.packetStore = &folder;
        // Fixed answers stand in for the machine's own interfaces: one address on lo, and an empty
        // optional for the adapters.
        services.interfaces = {[] { return std::optional(std::vector<LocalAddress>{{"lo", 1, 0x0100007f, 0xff}}); },
                               [] { return std::optional<std::vector<Adapter>>(); }};
        services.socketInfo = [] { return SocketInfo{}; };
        // The call clears requested, so a page asked for once is not opened again by the next
        // plain Option command. It returns true when the dialog ended with OK.
        const bool result = RunOptionsDialog(nullptr, services, requested, parameters);
        EXPECT_TRUE(acted);
        EXPECT_TRUE(requested.empty()) << "a request is used once";
        return result;
    }

    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    CSettingsStore store{(dir / "settings.ini").string()};
    PacketStore folder{dir.Path().string()};
    CaptureParameters parameters;
};

// page is the index in the order the pages were added, and caption is both the tree item's text
// and the banner's.
struct StartCase {
    int command;
    int page;
    const char* caption;
};

TEST_F(OptionDialogTest, EachCommandOpensItsPageAndOnlyThatPageGetsAWindow)
{
    // The plain Option command names no page of its own and so lands on General, the same as the
    // General command.
    const StartCase cases[] = {{ResourceId::kOptionDialog, 0, "General"}, {ResourceId::kOptionGeneral, 0, "General"},
                               {ResourceId::kOptionInterface, 1, "Interface"}, {ResourceId::kOptionDns, 2, "DNS"},
                               {ResourceId::kOptionFilter, 3, "Filter"}, {ResourceId::kOptionTrafficTypes, 4, "Traffic Types"},
                               {ResourceId::kOptionProtocol, 5, "Protocol"}};
    std::filesystem::create_directories(dir / "Resource" / "Filter");
    for (const StartCase& c : cases) {
        RunCommand(c.command, [&](COptionDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Option ...");
            EXPECT_EQ(dialog.Banner()->m_bannerText, "Halvern");
            EXPECT_EQ(dialog.CurrentPage(), c.page) << c.caption;
            EXPECT_EQ(dialog.Banner()->Text(), c.caption);
            ASSERT_EQ(dialog.Pages().size(), 6u);
            // A page gets its window when it is first shown. With Filter requested, index 3 has
            // one and the other five do not.
            for (std::size_t i = 0; i < 6; ++i)
                EXPECT_EQ(dialog.Pages()[i]->page->HasWindow(), static_cast<int>(i) == c.page) << c.caption << " " << i;
            EXPECT_EQ(dialog.Tree()->currentItem()->text(0), c.caption);
            EXPECT_FALSE(dialog.AddPage(dialog.Pages()[0]->page, "late")) << "no page is added to a live dialog";
        });
    }
}

TEST_F(OptionDialogTest, TabGoesFromTheTreeThroughThePageToTheButtons)
{
    RunCommand(ResourceId::kOptionDns, [&](COptionDlg& dialog) {
        QStringList order;
        QWidget* widget = dialog.Tree();
        // The focus chain is a ring that also holds widgets Tab skips, so the walk filters by
        // focus policy and visibility and stops when it is back at the tree.
        do {
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&dialog))
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != dialog.Tree());
        // The walk starts at the tree, so its name comes first; the page's controls follow, and
        // the dialog's buttons close the list.
        EXPECT_EQ(order, (QStringList{"c1030", "c1004", "c1006", "c1015", "c1001", "c1", "c32770", "c2"}));
    });
}

TEST_F(OptionDialogTest, ApplyThenCancelKeepsWhatApplyWroteAndLeavesTheCaptureParametersAlone)
{
    parameters.interfaceIndex = 3;
    const bool accepted = RunCommand(ResourceId::kOptionDns, [&](COptionDlg& dialog) {
        auto* resolve = dialog.findChild<QCheckBox*>(QStringLiteral("c%1").arg(Id::kDnsResolve));
        ASSERT_NE(resolve, nullptr);
        // The box starts unchecked from SetUp. This click and Apply save true; the second click
        // unchecks it again, and Cancel must drop that change, leaving true in the store.
        resolve->click();
        dialog.ApplyAll();
        EXPECT_TRUE(store.GetBool(SettingKey::kAutoDNSResolve)) << "Apply writes at once";
        resolve->click();
        dialog.OnCancel();
    });
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(store.GetBool(SettingKey::kAutoDNSResolve)) << "Cancel neither saves nor takes back what Apply wrote";
    EXPECT_EQ(parameters.interfaceIndex, 3);
}

TEST_F(OptionDialogTest, EscapeDoesNothingAndEnterInASingleLineBoxPressesOk)
{
    const bool accepted = RunCommand(ResourceId::kOptionGeneral, [&](COptionDlg& dialog) {
        auto* size = dialog.findChild<QLineEdit*>(QStringLiteral("c%1").arg(Id::kGeneralMaxSize));
        ASSERT_NE(size, nullptr);
        // A widget gets keyboard focus only in the active window, so the dialog is activated
        // before the box is focused.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        size->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == size; }));
        // Sent to the box, the tree and the dialog in turn, because a child may treat the key
        // differently from the dialog. A plain QDialog would close on Escape.
        QTest::keyClick(size, Qt::Key_Escape);
        QTest::keyClick(dialog.Tree(), Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "Escape must not close the dialog";
        size->setText("7");
        // The box still has focus, so OK must save text that was not confirmed by leaving the
        // field.
        QTest::keyClick(size, Qt::Key_Return);
        // The dialog is hidden by now but not destroyed, since RunOptionsDialog has not returned;
        // its result can still be read.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(store.GetString(SettingKey::kTempFileMaxSZ), "7");
}

TEST_F(OptionDialogTest, AnUnvisitedPageNeitherValidatesNorSavesAndARefusingPageKeepsTheDialogOpen)
{
    // The pages are declared before the dialog that borrows them, so they outlive it. The first
    // three ids just lend an existing template.
    CountingPage first(Id::kDnsPage);
    CountingPage second(Id::kGeneralPage);
    CountingPage third(Id::kFilterPage);
    CountingPage unknown(999);  // no template: its window cannot be made
    COptionDlg dialog;
    ASSERT_TRUE(dialog.AddPage(&first, "First"));
    // Naming first as parent changes the place in the tree, not the index: second is page 1
    // although it is a child item.
    ASSERT_TRUE(dialog.AddPage(&second, "Second", &first));
    ASSERT_TRUE(dialog.AddPage(&third, "Third"));
    ASSERT_TRUE(dialog.AddPage(&unknown, "Unknown"));
    // The start page is set before Create, so second gets the first window and first gets none.
    dialog.SetStartPage(&second);
    dialog.Create();
    EXPECT_FALSE(dialog.AddPage(&third, "Again"));
    EXPECT_EQ(dialog.CurrentPage(), 1);
    EXPECT_FALSE(first.HasWindow());
    // Four pages minus the nested one leave three top-level items, so tree item 1 is page 2.
    EXPECT_TRUE(second.HasWindow());
    // The tree keeps the order of AddPage under the parents.
    ASSERT_EQ(dialog.Tree()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.Tree()->topLevelItem(0)->child(0)->text(0), "Second");
    EXPECT_EQ(dialog.Tree()->topLevelItem(1)->text(0), "Third");

    // Picking a tree item switches pages from the event loop, not inside the selection change.
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(1));
    EXPECT_EQ(dialog.CurrentPage(), 1);
    // Runs the queued switch; until then the tree selection and the current page differ.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.CurrentPage(), 2);
    EXPECT_TRUE(third.HasWindow());
    EXPECT_FALSE(second.isVisibleTo(&dialog));

    // A page whose window cannot be made still becomes current, with its caption on show.
    EXPECT_TRUE(dialog.ShowPage(3));
    EXPECT_EQ(dialog.Banner()->Text(), "Unknown");
    // Valid indexes are 0 to 3. An index outside them is reported as false and blanks the banner.
    EXPECT_FALSE(dialog.ShowPage(9));
    EXPECT_EQ(dialog.Banner()->Text(), "");
    // Returns to a real page, here by pointer instead of index.
    EXPECT_TRUE(dialog.ActivatePage(&third));

    // Apply reaches the pages that have a window, second and third. first was not opened, and
    // unknown could not get a window even while it was current.
    dialog.ApplyAll();
    EXPECT_EQ(first.applies, 0);
    EXPECT_EQ(second.applies, 1);
    EXPECT_EQ(third.applies, 1);

    // third accepts and is still not saved, so the dialog asks its pages for their data before it
    // lets one of them save. It also jumps from page 2 to the refusing page 1.
    second.accept = false;
    dialog.OnOK();
    EXPECT_EQ(dialog.CurrentPage(), 1) << "the refusing page is shown";
    EXPECT_EQ(second.applies, 1);
    EXPECT_EQ(third.applies, 1) << "nothing is saved while a page refuses";

    // The second OK adds one save to each visited page, from 1 to 2. first was not even asked to
    // validate.
    second.accept = true;
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(first.exchanges, 0);
    EXPECT_EQ(first.applies, 0);
    EXPECT_EQ(second.applies, 2);
    EXPECT_EQ(third.applies, 2);
    EXPECT_EQ(unknown.applies, 0);
}

TEST_F(OptionDialogTest, GeneralEmptiesThePacketFolderOnlyWhenItsTemporaryFileSettingsChange)
{
    std::string bytes = "stored datagram";
    const Datagram datagram(bytes);
    ASSERT_TRUE(folder.StoreDatagram("1_10_00_00_01_01_2004", datagram));
    // Reads the folder anew on each call, so it tells whether the datagram is still there at that
    // moment.
    const auto stored = [&] { return folder.ReadDatagram("1_10_00_00_01_01_2004").has_value(); };

    // OK and Apply with nothing changed keep the listed packets' bytes.
    EXPECT_TRUE(RunCommand(ResourceId::kOptionDialog, [&](COptionDlg& dialog) {
        // Two saves in a row with unchanged values: both must see that the temporary file settings
        // are the same and leave the folder alone.
        dialog.ApplyAll();
        dialog.OnOK();
    }));
    EXPECT_TRUE(stored());
    // A dialog at another page never touches the General settings or the folder.
    store.SetString(SettingKey::kTempFileMaxSZ, "9");
    EXPECT_TRUE(RunCommand(ResourceId::kOptionDns, [&](COptionDlg& dialog) { dialog.OnOK(); }));
    EXPECT_TRUE(stored());
    EXPECT_EQ(store.GetString(SettingKey::kTempFileMaxSZ), "9");

    // Changing the cap (here to an empty box, saved as typed) or the check box empties it.
    RunCommand(ResourceId::kOptionGeneral, [&](COptionDlg& dialog) {
        // The box showed 9 from the store, so an empty text counts as a change. The folder is
        // emptied by Apply itself, before the dialog closes.
        dialog.findChild<QLineEdit*>(QStringLiteral("c%1").arg(Id::kGeneralMaxSize))->clear();
        dialog.ApplyAll();
        EXPECT_FALSE(stored());
        dialog.OnCancel();
    });
    EXPECT_EQ(store.GetString(SettingKey::kTempFileMaxSZ), "");
    // Stored again because the step before emptied the folder.
    ASSERT_TRUE(folder.StoreDatagram("1_10_00_00_01_01_2004", datagram));
    RunCommand(ResourceId::kOptionGeneral, [&](COptionDlg& dialog) {
        auto* use = dialog.findChild<QCheckBox*>(QStringLiteral("c%1").arg(Id::kGeneralTempFiles));
        auto* size = dialog.findChild<QLineEdit*>(QStringLiteral("c%1").arg(Id::kGeneralMaxSize));
        // The size is still the empty text saved above, so the check box, going from checked to
        // unchecked, is the one change that empties the folder here.
        use->click();
        EXPECT_FALSE(size->isEnabled()) << "unchecking disables the size box";
        dialog.OnOK();
    });
    EXPECT_FALSE(stored());
    EXPECT_FALSE(store.GetBool(SettingKey::kTempFile));
}

TEST_F(OptionDialogTest, DnsBrowseAsksForASaveFileAndCancelKeepsThePath)
{
    // An empty optional is the answer of a cancelled file dialog. The page's callback holds it by
    // reference, so the test can change the answer between two Browse calls.
    std::optional<QString> answer;
    FileRequest asked;
    CDnsOptDlg page(nullptr, [&](QWidget*, const FileRequest& request) {
        asked = request;
        return answer;
    });
    COptionDlg dialog;
    dialog.AddPage(&page, "DNS");
    // Create gives the page its window, and the controls can be looked up only after that.
    dialog.Create();
    auto* caching = page.Controls().Get<QCheckBox>(Id::kDnsCaching);
    QWidget* browse = page.Controls().Find(Id::kDnsBrowse);
    auto* path = page.Controls().Get<QLineEdit>(Id::kDnsFile);
    EXPECT_TRUE(path->isReadOnly());
    EXPECT_TRUE(browse->isEnabled());
    // Browse follows the caching box: on from SetUp, off after one click, on after the second. The
    // box ends as it began, which the saved value below relies on.
    caching->click();
    EXPECT_FALSE(browse->isEnabled());
    caching->click();
    EXPECT_TRUE(browse->isEnabled());

    // The answer is still empty, so this call records the request and must leave the path alone.
    page.OnBrowse();
    EXPECT_EQ(asked.title, "Select DNS file");
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.defaultSuffix, "txt");
    EXPECT_EQ(path->text(), "Resource/FileDNS.txt") << "a cancelled dialog keeps the path";
    answer = QStringLiteral("/tmp/names.txt");
    page.OnBrowse();
    EXPECT_EQ(path->text(), "/tmp/names.txt");
    // Called on the page directly, without the dialog. It saves the whole page, so the two check
    // boxes are written along with the path.
    page.OnApply();
    EXPECT_EQ(store.GetString(SettingKey::kDNSFileLocation), "/tmp/names.txt");
    EXPECT_TRUE(store.GetBool(SettingKey::kUseDNSFile));
    EXPECT_FALSE(store.GetBool(SettingKey::kAutoDNSResolve));
}

}  // namespace
