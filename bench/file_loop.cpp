// Stores every datagram of a capture as its own small file, the way the temporary packet store does.
#include <pcap/pcap.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// Deletes folder entries in listing order until at least amount bytes are freed or none is left.
void Purge(int folder, std::uint64_t amount)
{
    // closedir also closes the descriptor that fdopendir took over, so a duplicate is used and the
    // caller's folder stays open for later files.
    const int listing = dup(folder);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            close(listing);
        return;
    }
    // The duplicate shares its read position with folder; without the rewind, a second purge would
    // start where the last listing stopped.
    rewinddir(dir);
    std::uint64_t freed = 0;
    while (freed < amount) {
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Only a successful removal counts towards the amount. Subdirectories fail here, as no
        // AT_REMOVEDIR is given, and are passed over.
        if (unlinkat(folder, entry->d_name, 0) == 0)
            freed += static_cast<std::uint64_t>(st.st_size);
    }
    closedir(dir);
}

bool ParseNumber(std::string_view text, std::uint64_t& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number in range: "12x" stops at the x and is refused, as is empty
    // text.
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t purgeAt = 0;
    const bool withPurge = argc == 5 && std::string_view(argv[3]) == "--purge";
    if ((argc != 3 && !withPurge) || (withPurge && !ParseNumber(argv[4], purgeAt))) {
        std::fprintf(stderr, "usage: file_loop CAPTURE FOLDER [--purge BYTES]\n");
        return 2;
    }

    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* in = pcap_open_offline(argv[1], errbuf);
    if (!in) {
        std::fprintf(stderr, "file_loop: %s\n", errbuf);
        return 2;
    }
    // The result is not checked because the folder may exist already; if it is unusable, the open
    // below reports it.
    mkdir(argv[2], 0700);
    const int folder = open(argv[2], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        std::fprintf(stderr, "file_loop: cannot open folder %s: %s\n", argv[2], std::strerror(errno));
        pcap_close(in);
        return 2;
    }

    std::uint64_t row = 0, stored = 0, counter = 0;
    pcap_pkthdr* hdr = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(in, &hdr, &data) == 1) {
        ++row;
        counter += hdr->caplen;
        const time_t seconds = hdr->ts.tv_sec;
        tm local{};
        localtime_r(&seconds, &local);
        // Row number and time text "HH:MM:SS/DD.MM.YYYY" with every ':', '/' and '.' made '_'.
        char name[64];
        // tm_mon counts from 0 and tm_year from 1900. Row 7 at 09:05:03 on 2 March 2024 becomes
        // 7_09_05_03_02_03_2024; the leading row number keeps names distinct within a run.
        std::snprintf(name, sizeof name, "%llu_%02d_%02d_%02d_%02d_%02d_%d",
                      static_cast<unsigned long long>(row), local.tm_hour, local.tm_min, local.tm_sec,
                      local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
        const int fd = openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        // A short write is not counted, so stored falls behind row and the exit status becomes 1.
        if (write(fd, data, hdr->caplen) == static_cast<ssize_t>(hdr->caplen))
            ++stored;
        close(fd);
        // With a limit of 1000 and datagrams of 600 bytes, the second brings counter to 1200;
        // Purge is asked for 1200 and counting restarts. A limit of 0 turns purging off.
        if (purgeAt > 0 && counter >= purgeAt) {
            Purge(folder, counter);
            counter = 0;
        }
    }
    close(folder);
    pcap_close(in);
    std::printf("datagrams: %llu\nstored: %llu\n", static_cast<unsigned long long>(row),
                static_cast<unsigned long long>(stored));
    return stored == row ? 0 : 1;
}
