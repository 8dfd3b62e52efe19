// The kept-open packet log: deleted, moved, switched and unwritable log files, gathered records, with the exact record bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/GoldenRecords.h"
#include "tests/support/HexDatagram.h"
#include "packet/PacketLog.h"
#include "packet/PacketLogWriter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Runs PacketLogWriter on real files in a temporary folder and compares their bytes with what
// FormatLogRecord yields for the same input. The first two tests pin the formatter itself, so the
// file tests can use its output as the expected value. With gathering on, records wait in memory
// until a flush, another file name, a full batch, the end of gathering or the writer's destruction
// sends them to the file.
const LogRecordFields kFields{"09:05:03/01.02.2004", "ICMP/1", "10.0.0.1", "10.0.0.2", "Type (0)   Code (0)"};
const std::string kDatagram = HexDatagram(kIcmp20Hex).Bytes();

class PacketLogWriterTest : public ::testing::Test {
protected:
    // Gives the bytes one successful Write adds for the shared input, so N writes to a new file
    // must leave N copies in it.
    std::string Record() const { return FormatLogRecord(kFields, kDatagram); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    // Members are destroyed in reverse order, so m_writer goes first and can still write the
    // records it holds while m_dir exists. Keep this order.
    TempDir m_dir;
    PacketLogWriter m_writer;
};

TEST_F(PacketLogWriterTest, GoldenRecordBytes)
{
    EXPECT_EQ(Record(), kIcmp20Record);
    // Labels are 18 k + 1; 1000009 is the first with seven digits.
    const std::string large = FormatLogRecord(kFields, std::string(1000100, 'A'));
    // 999991 is 18 * 55555 + 1, so the next label is 1000009, which a datagram of 1000100 bytes
    // still reaches.
    EXPECT_NE(large.find("\r\n999991\t41 "), std::string::npos);
    EXPECT_NE(large.find("\r\n1000009\t41 "), std::string::npos) << "labels grow past six digits";
}

TEST_F(PacketLogWriterTest, TextsAreEscapedAndTheCharacterColumnShowsOnlyPrintableAscii)
{
    // Plug-in and catalogue texts with terminal sequences, and a datagram of every byte value.
    const LogRecordFields hostile{"09:05:03/01.02.2004", "X\x1b[31m/99", "b\xc3\xbc" "cher.example",
                                  "10.0.0.2\x9b" "2J", "Host\t\x1b]0;title\x07\r\nTime/Date(forged)\xc2\x9b"};
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    const std::string record = FormatLogRecord(hostile, everyByte);
    // The source keeps its UTF-8 letter and the last text its tab; ESC, BEL, CR, LF and 0x9b
    // become visible text. An unescaped CR LF would let the forged Time/Date start a line of its
    // own.
    EXPECT_EQ(record.substr(0, record.find(std::string(kLogColumns))),
              "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(X\\x1b[31m/99)\r\n"
              "Source(b\xc3\xbc" "cher.example)\t\t\tDestination(10.0.0.2\\x9b" "2J)\r\n"
              "Host\t\\x1b]0;title\\x07\\x0d\\x0aTime/Date(forged)\\xc2\\x9b\r\n\r\n");
    // Each dump line's character column: "." for every byte outside 0x20 to 0x7E.
    std::string column;
    for (std::size_t line = record.find("\r\n000001\t"); line != std::string::npos;
         line = record.find("\r\n", line + 2)) {
        const std::size_t end = record.find("\r\n", line + 2);
        if (end == std::string::npos || record.compare(line + 2, 1, "-") == 0)
            break;
        // Searching backwards finds the separator because the datagram's own tab byte is shown as
        // a dot.
        const std::size_t tab = record.rfind('\t', end);
        column += record.substr(tab + 1, end - tab - 1);
    }
    std::string expected;
    for (int b = 0; b < 256; ++b)
        expected += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
    EXPECT_EQ(column, expected);
}

TEST_F(PacketLogWriterTest, DeletedOrMovedLogIsCreatedAnew)
{
    const std::string log = Path("FileLog.txt");
    ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    EXPECT_EQ(ReadFileBytes(log), Record() + Record());

    fs::remove(log);
    ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    EXPECT_EQ(ReadFileBytes(log), Record());

    fs::rename(log, Path("moved.txt"));
    // An open descriptor follows its file through a rename, so writing on without checking the
    // name would add this record to moved.txt.
    ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    EXPECT_EQ(ReadFileBytes(log), Record());
    EXPECT_EQ(ReadFileBytes(Path("moved.txt")), Record()) << "the moved file gets nothing more";

    WriteFileBytes(Path("other.txt"), "x");
    fs::rename(Path("other.txt"), log);  // replaced by another file under the same name
    ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    EXPECT_EQ(ReadFileBytes(log), "x" + Record());
    EXPECT_EQ(m_writer.FailedWrites(), 0U);
}

TEST_F(PacketLogWriterTest, AnotherLogFileNameSwitchesFiles)
{
    ASSERT_TRUE(m_writer.Write(Path("a.txt"), kFields, kDatagram));
    ASSERT_TRUE(m_writer.Write(Path("b.txt"), kFields, kDatagram));
    ASSERT_TRUE(m_writer.Write(Path("b.txt"), kFields, kDatagram));
    EXPECT_EQ(ReadFileBytes(Path("a.txt")), Record());
    EXPECT_EQ(ReadFileBytes(Path("b.txt")), Record() + Record());
}

TEST_F(PacketLogWriterTest, UnwritableLogIsSkippedAndCounted)
{
    EXPECT_FALSE(m_writer.Write(Path("missing-folder/FileLog.txt"), kFields, kDatagram));
    EXPECT_FALSE(m_writer.Write("", kFields, kDatagram));
    fs::create_directory(m_dir / "a-folder");
    EXPECT_FALSE(m_writer.Write(Path("a-folder"), kFields, kDatagram));
    // A missing parent folder, an empty name and a directory count one failure each.
    EXPECT_EQ(m_writer.FailedWrites(), 3U);
    EXPECT_TRUE(m_writer.Write(Path("FileLog.txt"), kFields, kDatagram)) << "writing goes on afterwards";
    EXPECT_EQ(ReadFileBytes(Path("FileLog.txt")), Record());
    EXPECT_EQ(m_writer.FailedWrites(), 3U);
}

TEST_F(PacketLogWriterTest, GatheredRecordsReachTheFileInOrderWhenFlushed)
{
    const std::string log = Path("FileLog.txt");
    m_writer.SetGathering(true);
    ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    EXPECT_FALSE(fs::exists(log)) << "gathered records wait in memory";
    EXPECT_TRUE(m_writer.HasPending());

    // Another file name: the records gathered so far go to the file they were meant for.
    ASSERT_TRUE(m_writer.Write(Path("other.txt"), kFields, kDatagram));
    EXPECT_EQ(ReadFileBytes(log), Record() + Record());
    EXPECT_TRUE(m_writer.Flush());
    EXPECT_EQ(ReadFileBytes(Path("other.txt")), Record());
    EXPECT_FALSE(m_writer.HasPending());

    // The log deleted while records wait: the flush creates it anew.
    ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    // Takes the two records written earlier with it, so one record is expected after the flush,
    // not three.
    fs::remove(log);
    EXPECT_TRUE(m_writer.Flush());
    EXPECT_EQ(ReadFileBytes(log), Record());

    // A full batch is written without a flush; what follows waits again.
    const std::size_t batch = PacketLogWriter::kGatherBytes / Record().size() + 1;
    // batch is the smallest count whose bytes exceed kGatherBytes: a limit of 1000 and records of
    // 300 bytes would give 1000 / 300 + 1 = 4, or 1200 bytes. The loop writes one record more,
    // which stays in memory; the file then holds batch records plus the one from the last flush.
    for (std::size_t i = 0; i < batch + 1; ++i)
        ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    EXPECT_EQ(fs::file_size(log), (1 + batch) * Record().size());
    m_writer.SetGathering(false);  // writes the rest
    EXPECT_EQ(fs::file_size(log), (2 + batch) * Record().size());
    ASSERT_TRUE(m_writer.Write(log, kFields, kDatagram));
    EXPECT_EQ(fs::file_size(log), (3 + batch) * Record().size()) << "without gathering every record is written at once";
    EXPECT_EQ(m_writer.FailedWrites(), 0U);
}

TEST_F(PacketLogWriterTest, GatheredRecordsForAnUnwritableLogAreCountedEach)
{
    m_writer.SetGathering(true);
    // Write returns true because gathering only stores the record. The missing folder comes to
    // light in Flush, which adds one failure for each record, not one for the whole batch.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_writer.Write(Path("missing-folder/FileLog.txt"), kFields, kDatagram));
    EXPECT_FALSE(m_writer.Flush());
    EXPECT_EQ(m_writer.FailedWrites(), 3U);
    {
        PacketLogWriter leaving;
        leaving.SetGathering(true);
        // The record is still in memory when leaving goes out of scope; its destructor writes it
        // without a Flush call.
        ASSERT_TRUE(leaving.Write(Path("FileLog.txt"), kFields, kDatagram));
    }
    EXPECT_EQ(ReadFileBytes(Path("FileLog.txt")), Record()) << "records kept at the end are written, not lost";
}

}  // namespace
