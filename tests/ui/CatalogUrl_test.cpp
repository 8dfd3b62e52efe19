// Tests of which catalogue texts may be opened, and as what URL.
#include <gtest/gtest.h>

#include "ui/main/CatalogUrl.h"
#include "ui/main/LogFileLocation.h"

namespace {

// Checks how two kinds of configured text become something to open: catalogue entries become a URL
// or are refused, and the log file setting becomes an absolute path. Both resolve relative names
// against a directory passed in, so the results do not depend on where the tests run. They differ
// on backslashes, which turn into slashes in a catalogue entry but stay in a log file name.
TEST(CatalogUrlTest, OpensLinksAndLocalPathsAndRefusesTheRest)
{
    struct Case {
        const char* text;
        const char* expected;  // null: refused
    };
    const Case cases[] = {
        {"http://www.example.org/rfc791.txt", "http://www.example.org/rfc791.txt"},
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {"www.example.org/rfc", "http://www.example.org/rfc"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"Resource/rfc791.txt", "file:///work/Resource/rfc791.txt"},
        {"Resource\\rfc791.txt", "file:///work/Resource/rfc791.txt"},
        {"/usr/share/doc/x.txt", "file:///usr/share/doc/x.txt"},
        {"", nullptr},
        {"   ", nullptr},
        {"http://example.org/\nrm -rf", nullptr},
        {"Resource/a\tb.txt", nullptr},
        {"javascript:alert(1)", nullptr},
        {"smb://server/share", nullptr},
        {"http://exa mple.org/", nullptr},
    };
    for (const Case& c : cases) {
        const auto url = CatalogUrl(c.text, QStringLiteral("/work"));
        if (c.expected == nullptr) {
            // The streamed text is evaluated only when the check fails, that is when there is a
            // URL to read.
            EXPECT_FALSE(url.has_value()) << '"' << c.text << "\" gave " << url->toString().toStdString();
        } else {
            // Ends the test on a refusal, as the next line reads the URL.
            ASSERT_TRUE(url.has_value()) << c.text;
            EXPECT_EQ(url->toString().toStdString(), c.expected);
        }
    }
}

TEST(LogFileLocationTest, ResolvesTheSettingAgainstTheWorkingDirectory)
{
    EXPECT_EQ(LogFileLocation("Resource/FileLog.txt", "/home/u/halvern"), "/home/u/halvern/Resource/FileLog.txt");
    // A backslash is part of the name, as for the log writer, which creates that very file.
    EXPECT_EQ(LogFileLocation("Resource\\FileLog.txt", "/home/u/halvern"), "/home/u/halvern/Resource\\FileLog.txt");
    EXPECT_EQ(LogFileLocation("/var/log/h.txt", "/home/u"), "/var/log/h.txt");
    EXPECT_EQ(LogFileLocation("../x.txt", "/home/u/halvern"), "/home/u/x.txt");
    // An empty setting stays empty and does not turn into the working directory.
    EXPECT_TRUE(LogFileLocation("", "/home/u").isEmpty());
}

}  // namespace
