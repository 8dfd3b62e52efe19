// Protocol catalogue: section names, key matching, quotes, the read cut, in-place entry writes, unstorable values.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "protocols/CProtocolCatalog.h"
#include "platform/FileChangeMonitor.h"
#include "tests/support/TempDir.h"

namespace {

// Drives the catalogue through a real file in a temporary directory: a test puts raw bytes there
// or calls SetEntry, then checks either the getters or the exact bytes left behind. Catalog()
// builds a new object on every call, so a value set through one call and read through the next can
// only have travelled through the file. Tests that keep one object across changes check instead
// that it notices them. The last test leaves the fixture and uses the default path below a
// temporary working directory, with its lookups grouped in monitor batches.
class CatalogTest : public ::testing::Test {
protected:
    std::string Path() const { return (m_dir / "ProtocolFile.txt").string(); }
    CProtocolCatalog Catalog() const { return CProtocolCatalog(Path()); }
    void Write(const std::string& bytes) const { WriteFileBytes(Path(), bytes); }
    std::string Read() const { return ReadFileBytes(Path()); }

    TempDir m_dir;
};

// Compares field by field with EXPECT, so one call reports all differing fields instead of
// stopping at the first. Failures point into this helper, which is why loops around it add a
// SCOPED_TRACE.
void ExpectEntry(const ProtocolEntry& entry, const ProtocolEntry& expected)
{
    EXPECT_EQ(entry.Name, expected.Name);
    EXPECT_EQ(entry.Description, expected.Description);
    EXPECT_EQ(entry.DLL, expected.DLL);
    EXPECT_EQ(entry.RFC, expected.RFC);
    EXPECT_EQ(entry.URL, expected.URL);
}

}  // namespace

TEST_F(CatalogTest, MissingFileReadsEmpty)
{
    CProtocolCatalog catalog = Catalog();
    EXPECT_EQ(catalog.GetName(6), "");
    EXPECT_EQ(catalog.GetDescription(6), "");
    EXPECT_EQ(catalog.GetDll(6), "");
    EXPECT_EQ(catalog.GetRfc(6), "");
    EXPECT_EQ(catalog.GetUrl(6), "");
    ExpectEntry(catalog.GetEntry("6"), {});
    // Lookups must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(CatalogTest, GettersReadTheirKeyInAnyCaseWithoutBlanksOrQuotes)
{
    // Each line varies something else: blanks around key and value, key case, double quotes,
    // single quotes, and a key that is not part of an entry. Section 17 ends its lines with a bare
    // \n, so both line endings must be accepted.
    Write("[6]\r\n  Name  =  \"TCP\"  \r\nDESCRIPTION=Transmission Control\r\ndll=tcp.so\r\nRfc='rfc793.txt'\r\n"
          "url = http://example.invalid/tcp \r\nOther=ignored\r\n"
          "[17]\nDll=udp.so\n");
    CProtocolCatalog catalog = Catalog();
    EXPECT_EQ(catalog.GetName(6), "TCP");
    EXPECT_EQ(catalog.GetDescription(6), "Transmission Control");
    EXPECT_EQ(catalog.GetDll(6), "tcp.so");
    EXPECT_EQ(catalog.GetRfc(6), "rfc793.txt");
    EXPECT_EQ(catalog.GetUrl(6), "http://example.invalid/tcp");
    EXPECT_EQ(catalog.GetDll(17), "udp.so");
    ExpectEntry(catalog.GetEntry("6"),
                {"TCP", "Transmission Control", "tcp.so", "rfc793.txt", "http://example.invalid/tcp"});
}

TEST_F(CatalogTest, OnlyThePlainNumberFormNamesASection)
{
    Write("[06]\r\nName=leading zero\r\n[abc]\r\nName=word\r\n[256]\r\nName=too big\r\n[-1]\r\nName=negative\r\n"
          "[+7]\r\nName=sign\r\n[0]\r\nName=zero\r\n[255]\r\nName=last\r\n");
    CProtocolCatalog catalog = Catalog();
    // Several of these names do stand in the file, such as [06] and [256], and still give nothing:
    // a name counts only as the plain decimal form of 0 to 255, without sign, blank or leading
    // zero.
    for (const char* section : {"06", "abc", "256", "-1", "+7", " 0", "", "1000"}) {
        SCOPED_TRACE(section);
        ExpectEntry(catalog.GetEntry(section), {});
    }
    // [06] is not taken for 6, because names are matched as text and not by their numeric value.
    EXPECT_EQ(catalog.GetName(6), "");
    EXPECT_EQ(catalog.GetName(256), "");
    EXPECT_EQ(catalog.GetName(-1), "");
    // 0 and 255 are the two ends of the accepted range.
    EXPECT_EQ(catalog.GetName(0), "zero");
    EXPECT_EQ(catalog.GetEntry("255").Name, "last");
}

TEST_F(CatalogTest, LongValuesAreCutTo4094Characters)
{
    const std::string longValue(5000, 'x');
    Write("[50]\r\nDescription=" + longValue + "\r\n");
    // Of the 5000 characters the first 4094 are kept and the last 906 dropped.
    EXPECT_EQ(Catalog().GetDescription(50), std::string(4094, 'x'));
    // A long value that goes through SetEntry must come back with the same length; the check holds
    // whether the cut falls on writing or on reading.
    Catalog().SetEntry("51", {"", longValue, "", "", ""});
    EXPECT_EQ(Catalog().GetEntry("51").Description, std::string(4094, 'x'));
}

TEST_F(CatalogTest, SetEntryReplacesKeysInPlaceAndKeepsTheRest)
{
    // Section 6 has an unknown key, a lower-case "name", a URL to be emptied and a blank line
    // before the next section, with neighbours on both sides that must survive.
    Write("[1]\r\nName=ICMP\r\n[6]\r\nExtra=keep me\r\nname=old\r\nURL=old url\r\n\r\n[17]\r\nName=UDP\r\n");
    Catalog().SetEntry("6", {"TCP", "Transmission Control", "/opt/TCP.so", "rfc793.txt", ""});
    // "name" and "URL" are rewritten on their own lines, the former now spelled "Name".
    // Description, DLL and RFC had no line, so they follow the last key, still ahead of the blank
    // line that separates section 17.
    EXPECT_EQ(Read(),
              "[1]\r\nName=ICMP\r\n[6]\r\nExtra=keep me\r\nName=TCP\r\nURL=\r\nDescription=Transmission Control\r\n"
              "DLL=/opt/TCP.so\r\nRFC=rfc793.txt\r\n\r\n[17]\r\nName=UDP\r\n");
}

TEST_F(CatalogTest, SetEntryAddsSectionsAndWritesEmptyTextsAsKeys)
{
    // No file exists yet, so the first call has to create it.
    Catalog().SetEntry("9", {});
    Catalog().SetEntry("0", {"Zero", "", "", "", ""});
    // Sections stand in the order they were added, 9 before 0, and are not sorted by number.
    EXPECT_EQ(Read(), "[9]\r\nName=\r\nDescription=\r\nDLL=\r\nRFC=\r\nURL=\r\n"
                      "[0]\r\nName=Zero\r\nDescription=\r\nDLL=\r\nRFC=\r\nURL=\r\n");
}

TEST_F(CatalogTest, SetEntryNeverWritesOtherSectionNames)
{
    const std::string before = "[abc]\r\nName=word\r\n";
    Write(before);
    // "abc" is refused although its section exists, so being present in the file does not make a
    // name writable.
    for (const char* section : {"06", "abc", "256", "-1", "", " 6", "6 "}) {
        SCOPED_TRACE(section);
        Catalog().SetEntry(section, {"x", "x", "x", "x", "x"});
        EXPECT_EQ(Read(), before);
    }
    // With the file gone, a refused name must not bring it back as an empty one.
    std::filesystem::remove(Path());
    Catalog().SetEntry("300", {"x", "", "", "", ""});
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(CatalogTest, ValuesReadBackExactlyAsSet)
{
    // Plain reading trims blanks and strips quotes, so these values survive only if writing
    // protects them. "a = b" also needs the line to be split at its first equals sign.
    const ProtocolEntry entry{"  padded  ", "\"in quotes\"", "'single quoted'", "\tx", "a = b"};
    Catalog().SetEntry("7", entry);
    ExpectEntry(Catalog().GetEntry("7"), entry);
    // The shortest and oddest forms: a lone quote, an empty quoted pair, a single blank and quotes
    // that do not match.
    const ProtocolEntry edges{"\"", "\"\"", "'", " ", "'mixed\""};
    Catalog().SetEntry("8", edges);
    ExpectEntry(Catalog().GetEntry("8"), edges);
}

TEST_F(CatalogTest, AValueWithALineBreakLeavesItsKeyUnchanged)
{
    Catalog().SetEntry("6", {"TCP", "old", "", "", ""});
    // Description holds a \n and DLL ends in a \r; either one would break the line format. Name
    // and URL in the same call are storable and must still be written.
    Catalog().SetEntry("6", {"TCP2", "first\nsecond", "dll\r", "", "u"});
    // The refused keys show what the first call stored: "old" for Description and an empty DLL.
    ExpectEntry(Catalog().GetEntry("6"), {"TCP2", "old", "", "", "u"});
    EXPECT_EQ(Read().find("second"), std::string::npos);
}

TEST_F(CatalogTest, AChangeOnDiskIsSeenByTheNextLookup)
{
    Write("[6]\r\nName=first\r\n");
    // The same object is used to the end, so anything it remembers from the first read has to be
    // recognised as stale.
    CProtocolCatalog catalog = Catalog();
    EXPECT_EQ(catalog.GetName(6), "first");
    Write("[6]\r\nName=other\r\n");  // same size, rewritten in place
    EXPECT_EQ(catalog.GetName(6), "other");
    catalog.SetEntry("6", {"third", "", "", "", ""});
    EXPECT_EQ(catalog.GetName(6), "third");
}

namespace {

// Name and DLL are kept per thread for the document read last: every change on disk, an own
// write and a second catalogue read in between must still show from the next datagram on.
TEST(CProtocolCatalogFreshness, NameAndDllFollowEveryChangeFromTheNextDatagram)
{
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.Path());
    // The folder must exist before the first step writes the catalogue.
    std::filesystem::create_directory("Resource");
    const std::string path = CProtocolCatalog::kDefaultPath;
    const CProtocolCatalog catalog;
    const CProtocolCatalog other("Resource/Other.txt");
    WriteFileBytes("Resource/Other.txt", "[6]\r\nName=other\r\nDLL=other.so\r\n");
    // A change to make, and the name and DLL that protocol 6 must show afterwards.
    struct Step {
        std::function<void()> change;
        std::string name;
        std::string dll;
    };
    // The order matters, since each step starts from the file the one before it left.
    const Step steps[] = {
        {[&] { WriteFileBytes(path, "[6]\r\nName=aaa\r\nDLL=a.so\r\n"); }, "aaa", "a.so"},
        {[&] { WriteFileBytes(path, "[6]\r\nName=bbb\r\nDLL=b.so\r\n"); }, "bbb", "b.so"},  // in place, same size
        {[&] { EXPECT_EQ(other.GetName(6), "other"); }, "bbb", "b.so"},  // another catalogue in between
        {[&] {
             // The new section 6 has no DLL key, so an empty DLL is expected; "b.so" here would be
             // a leftover from the previous document.
             WriteFileBytes("Resource/new.txt", "[6]\r\nName=ccc\r\n[17]\r\nName=udp\r\n");
             std::filesystem::rename("Resource/new.txt", path);
         }, "ccc", ""},
        {[&] { catalog.SetEntry("6", ProtocolEntry{"ddd", "", "d.so", "", ""}); }, "ddd", "d.so"},
        {[&] { std::filesystem::remove(path); }, "", ""},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].change();
        // The first round follows the change directly; the second follows no change and must give
        // the same answer.
        for (int datagram = 0; datagram < 2; ++datagram) {
            // Each round has its own batch, which ends with the round, so none is open while the
            // next step alters the file.
            FileChangeMonitor::Batch batch(FileChangeMonitor::Shared());
            EXPECT_EQ(catalog.GetName(6), steps[i].name) << "step " << i;
            EXPECT_EQ(catalog.GetDll(6), steps[i].dll) << "step " << i;
            // Numbers outside 0 to 255 stay empty whatever was read just before.
            EXPECT_EQ(catalog.GetName(-1), "");
            EXPECT_EQ(catalog.GetName(256), "");
        }
    }
}

}  // namespace
