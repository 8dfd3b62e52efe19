// DNS file records: one rule for reading a line, one exact form for writing it.
#include "packet/DnsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "packet/FileAppend.h"
#include "packet/LineReader.h"
#include "platform/FileNotices.h"
#include "platform/FileTrust.h"
#include "platform/Resolver.h"

namespace {

// True when the file's last line has no line end, so a record appended to it would join that line.
bool EndsInsideLine(int fd, off_t size)
{
    char last = '\n';
    return size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

void SayRefused(const std::string& path, const std::string& reason)
{
    FileNotices::Shared().Report(FileNotices::Kind::Refused, "DNS file " + path + " is not used: " + reason);
}

}  // namespace

DnsRecord ParseDnsRecord(std::string_view line)
{
    const std::size_t tab = line.find('\t');
    DnsRecord record{std::string(line.substr(0, tab)), std::string(tab == std::string_view::npos ? line : line.substr(tab))};
    std::erase_if(record.name, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
    if (!IsValidHostName(record.name))
        record.name.clear();
    return record;
}

std::string LookupDnsFile(const std::string& path, const std::string& address)
{
    LineReader reader(path);
    if (!reader.IsOpen() && !reader.IsMissing())
        SayRefused(path, reader.Refusal());
    std::string line;
    while (reader.Next(line)) {
        // Most lines are for other addresses: compared before the record is made.
        if (line.compare(0, line.find('\t'), address) != 0)
            continue;
        if (DnsRecord record = ParseDnsRecord(line); !record.name.empty())
            return std::move(record.name);
    }
    return {};
}

bool AppendDnsFile(const std::string& path, const std::string& address, const std::string& name)
{
    if (!IsValidHostName(name) || address.find_first_of("\t\r\n") != std::string::npos)
        return false;
    // One descriptor for the check of the last byte and the append: never a FIFO, a symbolic link
    // or a file someone else could have put there.
    TrustedFile file = OpenTrustedFile(path, O_RDWR | O_APPEND | O_CREAT, 0600);
    if (file.fd < 0) {
        if (!file.missing)
            SayRefused(path, file.refusal);
        return false;
    }
    // A file edited elsewhere may lack its final line end: the record then starts a line of its own.
    const std::string lineStart = EndsInsideLine(file.fd, file.info.st_size) ? "\r\r\n" : "";
    bool ok = AppendWhole(file.fd, lineStart + address + "\t" + name + "\r\r\n");
    if (::close(file.fd) != 0)
        ok = false;
    return ok;
}
