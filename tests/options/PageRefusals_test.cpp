// Tests of the option pages that refuse what they cannot use: an unwritable rule file, a log file in a
// missing folder, a plug-in that is no shared library. Each says the path and the reason and keeps the old value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "protocols/SharedLibraryFile.h"
#include "resources/OptionResourceIds.h"
#include "settings/CSettingsStore.h"
#include "tests/support/TempDir.h"
#include "ui/options/CFilterDlg.h"
#include "ui/options/CGeneralOptDlg.h"
#include "ui/options/COptionDlg.h"
#include "ui/options/CProtocolOptDlg.h"
#include "ui/options/LogFileCheck.h"
#include "ui/options/RuleFiles.h"
#include "settings/SettingKeys.h"

namespace {

namespace Id = OptionId;

// Refusal texts are collected in a list instead of being shown, so their number and wording can be
// checked. The temporary folder is also the working directory, which lets relative paths resolve
// inside it.
class PageRefusalTest : public ::testing::Test {
protected:
    // The dialog borrows the page, which the test declares before it so that it outlives it.
    void Open(COptionDlg& dialog, COptionSubDlg& page)
    {
        // Set before the dialog is created, so a refusal is caught from the start. The page is
        // added before Create because a live dialog takes no more pages.
        page.SetRefusal([this](const QString& text) { refusals << text; });
        dialog.AddPage(&page, QStringLiteral("Page"));
        dialog.Create();
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    CSettingsStore store{(dir / "settings.ini").string()};
    QStringList refusals;
};

// An ELF header's first 18 bytes: identification and e_type, little or big endian.
std::string ElfHeader(unsigned type, bool bigEndian = false)
{
    // The literal is split because the E of ELF would otherwise be read as part of the hex escape.
    // Five bytes are the magic and the 64-bit class; then come the byte order, 1 for little and 2
    // for big endian, and the version.
    std::string bytes = std::string("\x7f" "ELF\x02", 5) + (bigEndian ? '\x02' : '\x01') + '\x01';
    bytes.resize(16, '\0');
    // The type follows at offset 16 in the file's own byte order: 3 is 03 00 in little endian and
    // 00 03 in big endian.
    bytes += bigEndian ? std::string{static_cast<char>(type >> 8), static_cast<char>(type & 0xff)}
                       : std::string{static_cast<char>(type & 0xff), static_cast<char>(type >> 8)};
    // 18 bytes and 46 zeros make 64, the size of a 64-bit ELF header.
    return bytes + std::string(46, '\0');
}

}  // namespace

TEST_F(PageRefusalTest, ARuleFileThatCannotBeWrittenIsNamedOnApplyAndKeepsOkOpen)
{
    std::filesystem::create_directories(dir / "Resource" / "Filter");
    const std::filesystem::path protocol = dir / "Resource" / "Filter" / "protocol.txt";
    WriteFileBytes(protocol, "// old\r\n6\r\n");
    // A folder where the file's new copy goes: no write gets past it, not even root's.
    std::filesystem::create_directory(dir / "Resource" / "Filter" / "protocol.txt.new");
    CFilterDlg page;
    COptionDlg dialog;
    Open(dialog, page);
    // Gives Apply something to write that differs from the file, so a write that got through would
    // show in its bytes.
    page.OnRemoveAll();  // the page now holds no rules at all

    dialog.ApplyAll();
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(QString::fromStdString(protocol.string()) + QStringLiteral(": Is a directory")))
        << refusals[0].toStdString();
    EXPECT_FALSE(refusals[0].contains(QStringLiteral("src_ip.txt"))) << "only the files that failed are named";
    // The new content goes to the .new file first, so a failure there leaves the old file whole.
    EXPECT_EQ(ReadFileBytes(protocol), "// old\r\n6\r\n") << "the file keeps its rules";

    dialog.OnOK();
    EXPECT_EQ(refusals.size(), 2);
    EXPECT_TRUE(dialog.isVisible()) << "OK stays open while a rule file cannot be written";
    // 0 is also the value of QDialog::Rejected, so the visibility check above is what shows that
    // the dialog is still open.
    EXPECT_EQ(dialog.result(), 0);

    // With the obstacle gone the same dialog saves on the next OK. The page still holds its empty
    // list, so the file becomes one without rules.
    std::filesystem::remove(dir / "Resource" / "Filter" / "protocol.txt.new");
    dialog.OnOK();
    EXPECT_EQ(refusals.size(), 2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ReadFileBytes(protocol), RuleFileBytes(SpecOf(RuleList::Protocol), {}));
}

TEST_F(PageRefusalTest, ALogFileInAFolderThatDoesNotExistIsRefusedWithTheRestOfThePage)
{
    store.SetString(SettingKey::kLogFileName, "log.txt");
    store.SetString(SettingKey::kTempFileMaxSZ, "5");
    CGeneralOptDlg page(nullptr);
    COptionDlg dialog;
    Open(dialog, page);
    auto* path = page.Controls().Get<QLineEdit>(Id::kGeneralLogFile);
    path->setText(QStringLiteral("missing/log.txt"));
    // A valid change beside the bad path: it must be held back too, since the page saves as a
    // whole or not at all.
    page.Controls().Get<QLineEdit>(Id::kGeneralMaxSize)->setText(QStringLiteral("9"));

    dialog.ApplyAll();
    ASSERT_EQ(refusals.size(), 1);
    // The message repeats the path as typed but names the folder in full, resolved against the
    // working directory.
    EXPECT_EQ(refusals[0].toStdString(),
              "The log file missing/log.txt cannot be used: the folder " + (dir / "missing").string() +
                  " does not exist.\nThe General page's changes are not saved.");
    EXPECT_EQ(store.GetString(SettingKey::kLogFileName), "log.txt");
    EXPECT_EQ(store.GetString(SettingKey::kTempFileMaxSZ), "5");
    EXPECT_EQ(path->text(), QStringLiteral("missing/log.txt")) << "the page keeps the text";

    dialog.OnOK();
    EXPECT_EQ(refusals.size(), 2);
    EXPECT_EQ(dialog.result(), 0) << "OK stays open";

    // The text in the box is unchanged; OK checks it again and now accepts it. The path is saved
    // as typed, still relative.
    std::filesystem::create_directory(dir / "missing");
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(store.GetString(SettingKey::kLogFileName), "missing/log.txt");
    EXPECT_EQ(store.GetString(SettingKey::kTempFileMaxSZ), "9");
}

TEST(LogFileProblem, NamesWhatStandsInTheWay)
{
    TempDir dir;
    WriteFileBytes(dir / "plain", "x");
    std::filesystem::create_directory(dir / "folder");
    const std::string base = dir.Path().string();
    // An empty result means no problem, and an empty file name counts as none.
    EXPECT_EQ(LogFileProblem(""), "");
    // The file need not exist as long as its folder does.
    EXPECT_EQ(LogFileProblem(base + "/log.txt"), "");
    EXPECT_EQ(LogFileProblem(base + "/plain"), "") << "an existing file is appended to";
    EXPECT_EQ(LogFileProblem(base + "/none/log.txt"), "the folder " + base + "/none does not exist");
    // A path component that exists but is a plain file gets a different reason from one that is
    // missing.
    EXPECT_EQ(LogFileProblem(base + "/plain/log.txt"), base + "/plain is not a folder");
    EXPECT_EQ(LogFileProblem(base + "/folder"), base + "/folder is a folder");
}

TEST(SharedLibraryProblem, OnlyAnElfSharedObjectIsAPlugIn)
{
    TempDir dir;
    // An empty problem marks a file that must be accepted. The content decides and not the name:
    // text.so is refused, and lib.so passes with nothing but a header.
    const struct {
        const char* name;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"lib.so", ElfHeader(3), ""},
        {"big.so", ElfHeader(3, true), ""},
        {"program", ElfHeader(2), "it is an ELF file but not a shared library"},
        {"object.o", ElfHeader(1), "it is an ELF file but not a shared library"},
        {"bigprogram", ElfHeader(2, true), "it is an ELF file but not a shared library"},
        {"text.so", "plain text, not a library", "it is not an ELF file"},
        {"short.so", "\x7f" "ELF", "it is not an ELF file"},
        {"empty.so", "", "it is not an ELF file"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir / c.name, c.bytes);
        EXPECT_EQ(SharedLibraryProblem((dir / c.name).string()), c.problem) << c.name;
    }
    // Here the reason is the system's own error text, while the other refusals use the check's
    // wording.
    EXPECT_EQ(SharedLibraryProblem((dir / "missing.so").string()), "No such file or directory");
    EXPECT_EQ(SharedLibraryProblem(dir.Path().string()), "it is not a regular file");
    EXPECT_EQ(SharedLibraryProblem(HALVERN_BIN_DIR "/ICMP.so"), "") << "a plug-in the build made";
}

TEST_F(PageRefusalTest, APlugInThatIsNoSharedLibraryIsRefusedAndTheCellKeepsItsFile)
{
    WriteFileBytes(dir / "ProtocolFile.txt", "[6]\r\nName=TCP\r\nDLL=TCP.so\r\n");
    WriteFileBytes(dir / "notes.so", "not a library");
    // Held by reference in the page's file callback, so setting it before a click decides which
    // file the dialog returns.
    std::optional<QString> chosen;
    CProtocolOptDlg page(nullptr, (dir / "ProtocolFile.txt").string(),
                         [&chosen](QWidget*, const FileRequest&) { return chosen; });
    COptionDlg dialog;
    Open(dialog, page);
    const auto selectDll = [&](int row) {
        QTableWidget* list = page.List();
        // The row may lie outside the visible part, so it is scrolled into view before its
        // rectangle is used. That rectangle is in viewport coordinates, so the click goes to the
        // viewport. Clicking the cell comes before the button, which acts on the selected cell.
        list->scrollToItem(list->item(row, 3));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 3)).center());
        page.SelectButton()->click();
    };
    chosen = QString::fromStdString((dir / "notes.so").string());
    selectDll(6);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals[0].toStdString(), (dir / "notes.so").string() + " cannot be a plug-in: it is not an ELF file.");
    // The refused choice did not touch the cell; it still shows the file from the catalogue.
    EXPECT_EQ(page.CellText(6, 3), "TCP.so");

    chosen = QStringLiteral(HALVERN_BIN_DIR "/TCP.so");
    selectDll(6);
    // Still 1 from the first choice, so the real library raised no refusal. The cell takes the
    // path exactly as chosen.
    EXPECT_EQ(refusals.size(), 1);
    EXPECT_EQ(page.CellText(6, 3), HALVERN_BIN_DIR "/TCP.so");
}
