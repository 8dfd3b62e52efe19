// Reads and writes the rule files of Resource/Filter in the format the filter reads.
#include "ui/options/RuleFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "packet/FilterRules.h"
#include "resources/OptionResourceIds.h"
#include "platform/FileTrust.h"
#include "platform/ReadRegularFile.h"
#include "platform/WriteAll.h"

namespace Id = OptionId;

// Ties each rule list to its file and its controls, and carries entries to disk and back.
// RuleFileBytes builds the whole file in memory, WriteRuleFile puts such bytes in place through a
// neighbouring file, and LoadRuleFile splits a file into entries again.
const std::array<RuleListSpec, kRuleListCount>& RuleListSpecs()
{
    // The rows must stand in the order of the RuleList enumerators, because SpecOf uses the
    // enumerator's value as the index: Protocol is 3 and finds protocol.txt.
    static const std::array<RuleListSpec, kRuleListCount> specs{{
        {RuleList::Text, "text.txt", CommentOfRuleFile("text.txt"), Id::kFilterText, Id::kFilterTextDrop},
        {RuleList::SourcePort, "src_port.txt", CommentOfRuleFile("src_port.txt"), Id::kFilterSourcePort,
         Id::kFilterSourcePortDrop},
        {RuleList::SourceIp, "src_ip.txt", CommentOfRuleFile("src_ip.txt"), Id::kFilterSourceIp, Id::kFilterSourceIpDrop},
        {RuleList::Protocol, "protocol.txt", CommentOfRuleFile("protocol.txt"), Id::kFilterProtocol, Id::kFilterProtocolDrop},
        {RuleList::DestinationPort, "dest_port.txt", CommentOfRuleFile("dest_port.txt"), Id::kFilterDestinationPort,
         Id::kFilterDestinationPortDrop},
        {RuleList::DestinationIp, "dest_ip.txt", CommentOfRuleFile("dest_ip.txt"), Id::kFilterDestinationIp,
         Id::kFilterDestinationIpDrop},
    }};
    return specs;
}

const RuleListSpec& SpecOf(RuleList list)
{
    return RuleListSpecs()[static_cast<std::size_t>(list)];
}

std::string RuleFileBytes(const RuleListSpec& spec, const std::vector<std::string>& entries)
{
    std::string bytes = RuleFileHeader(spec.comment);
    for (const std::string& entry : entries) {
        if (entry.empty() || entry == kEmptyEntry)
            continue;
        bytes += entry;
        bytes += "\r\n";
    }
    bytes += "\r\n";
    return bytes;
}

std::vector<std::string> LoadRuleFile(const std::string& path)
{
    std::vector<std::string> entries;
    // The file the capture would use, or none: a FIFO in its place never holds the page up, and a
    // file the capture refuses shows no values.
    const TrustedFile file = OpenTrustedFile(path, O_RDONLY);
    const int fd = file.fd;
    if (fd < 0) {
        // Only a missing file is created; one that was refused for another reason stays untouched.
        if (file.missing) {
            // O_EXCL makes the call fail if something has appeared at the path meanwhile, so
            // nothing existing is opened or changed.
            const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (made >= 0)
                ::close(made);
        }
        return entries;
    }
    const std::optional<std::string> bytes = ReadRegularFile(fd);
    ::close(fd);
    if (!bytes)
        return entries;
    std::size_t start = 0;
    while (start < bytes->size()) {
        std::size_t end = bytes->find('\n', start);
        // A last line without a line feed still counts; start then passes the end and the loop
        // stops.
        if (end == std::string::npos)
            end = bytes->size();
        std::string line = bytes->substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The slashes count only in the first column, so a line with a space before them is kept
        // as an entry.
        if (line.empty() || line.starts_with("//") || line == kEmptyEntry)
            continue;
        entries.push_back(std::move(line));
    }
    return entries;
}

bool WriteRuleFile(const std::string& path, const std::string& bytes, std::string* error)
{
    const auto fail = [error](int code) {
        if (error != nullptr)
            *error = std::strerror(code);
        return false;
    };
    // Lies in the same folder, since rename cannot move a file across file systems.
    const std::string sibling = path + ".new";
    const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return fail(errno);
    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    // errno is saved before close can change it, and EIO stands in for 0 so that a failed write is
    // never taken for success.
    int code = written ? 0 : (errno != 0 ? errno : EIO);
    // close can report a late write error, but it must not replace an earlier reason.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && std::rename(sibling.c_str(), path.c_str()) != 0)
        code = errno;
    // The old file is still in place here; only the unfinished neighbour is removed.
    if (code != 0) {
        ::unlink(sibling.c_str());
        return fail(code);
    }
    return true;
}
