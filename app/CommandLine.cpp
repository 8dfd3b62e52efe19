// Parses the program's arguments into options, or a one-line reason why they are wrong.
#include "CommandLine.h"

#include <charconv>

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            (void)name;
            return arguments[++i];
        };
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--replay") {
            auto file = value("--replay");
            if (!file || file->empty())
                return {std::nullopt, "--replay needs a capture file"};
            options.replayFile = *file;
        } else if (arg == "--count") {
            auto text = value("--count");
            if (!text)
                return {std::nullopt, "--count needs a number of rows"};
            std::uint64_t n = 0;
            auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
            if (ec != std::errc() || end != text->data() + text->size() || n == 0)
                return {std::nullopt, "--count needs a positive whole number, not '" + *text + "'"};
            options.count = n;
        } else {
            return {std::nullopt, "unknown argument '" + arg + "' (try --help)"};
        }
    }
    if (options.count && !options.headless)
        return {std::nullopt, "--count works only with --headless"};
    return {options, {}};
}

std::string UsageText()
{
    return "Usage: halvern [--headless] [--replay FILE] [--count N]\n"
           "\n"
           "A packet monitor: lists every IPv4 datagram of one interface.\n"
           "\n"
           "  --headless      no window: print each row to standard output, its six\n"
           "                  column texts separated by TAB\n"
           "  --replay FILE   read datagrams from a pcap or pcapng file instead of the\n"
           "                  live interface\n"
           "  --count N       with --headless: stop after N rows\n"
           "  --help          show this text\n"
           "  --version       show the version\n"
           "\n"
           "Environment:\n"
           "  HALVERN_SETTINGS      the settings file to use instead of the default one\n"
           "\n"
           "Exit status: 0 normal end, 1 the capture could not start, 2 bad arguments\n"
           "or an unreadable capture file.\n";
}
