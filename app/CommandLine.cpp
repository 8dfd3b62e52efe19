// Parses the program's arguments with getopt_long into options, or a one-line reason why they are wrong.
#include "app/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>

namespace {

// Turns the argument words into a CommandLine, or into one line saying why they are refused;
// nothing is opened or looked up here. ParseCommandLine lets getopt_long walk a private copy of
// the words, stores what each option says, and checks combinations once the walk is over. The
// first fault ends the parse. The walk keeps its state in getopt's globals, so two parses must not
// run at the same time. Values of options without a short form start at 256, above any character a
// short option returns.
enum LongOnly { kHeadless = 256, kVersion, kStats };

// A long option with a short form returns the same letter, so one case serves both spellings. The
// null flag field makes getopt_long return the value instead of storing it, and the zero row ends
// the table.
const option kOptions[] = {
    {"headless", no_argument, nullptr, kHeadless},
    {"replay", required_argument, nullptr, 'r'},
    {"count", required_argument, nullptr, 'c'},
    {"interface", required_argument, nullptr, 'i'},
    {"list-interfaces", no_argument, nullptr, 'D'},
    {"write", required_argument, nullptr, 'w'},
    {"no-resolve", no_argument, nullptr, 'n'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"stats", optional_argument, nullptr, kStats},
    {nullptr, 0, nullptr, 0},
};

// "+": stop at the first argument that is no option, which is then reported; ":": a missing value
// is told apart from an unknown option.
constexpr const char* kShortOptions = "+:r:c:i:Dw:nh";

// How the user wrote the option that getopt_long is reporting on (it has just passed it).
std::string Written(const std::vector<std::string>& arguments, int index)
{
    // index is one past the option's word: with the words halvern and --count, optind is 2 and the
    // text is words[1].
    if (index >= 1 && static_cast<std::size_t>(index) <= arguments.size()) {
        std::string text = arguments[static_cast<std::size_t>(index) - 1];
        // Without a '=' find gives npos, and substr then keeps the whole word.
        return text.substr(0, text.find('='));
    }
    return "an option";
}

std::string ValueName(int option)
{
    switch (option) {
    case 'r':
        return "a capture file (- for standard input)";
    case 'c':
        return "a number of rows";
    case 'i':
        return "an address or interface name";
    case 'w':
        return "a file to write";
    default:
        return "a value";
    }
}

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine options;
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.emplace_back("halvern");
    words.insert(words.end(), arguments.begin(), arguments.end());
    // getopt_long takes writable char pointers. They lead into the strings of words, which must
    // not grow or be replaced until the parse ends.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // The list ends with a null pointer, as main's argv does; argc is taken from words and so
    // leaves it out.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    // getopt_long keeps its place in globals: 0 starts it afresh; its own messages are silenced.
    optind = 0;
    opterr = 0;
    for (;;) {
        // Taken before the call moves optind on, so an unknown option can still be found in words.
        const int before = optind;
        const int option = ::getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr);
        if (option == -1)
            break;
        // optarg is null for an option without a value, and a std::string must not be built from
        // null.
        const std::string value = optarg != nullptr ? optarg : "";
        switch (option) {
        case kHeadless:
            options.headless = true;
            break;
        case kVersion:
            options.version = true;
            break;
        case kStats:
            // Looks at optarg, not value, to tell plain --stats from "--stats=", whose empty value
            // is refused below. An optional value counts only when attached by '=', so in "--stats
            // csv" the second word is left over and refused.
            if (optarg == nullptr) {
                options.stats = CommandLine::Stats::Text;
            } else if (value == "csv") {
                // The folder is the next word: "--stats=csv DIR".
                if (optind >= argc || words[static_cast<std::size_t>(optind)].empty())
                    return {std::nullopt, "--stats=csv needs a folder for the CSV files"};
                options.stats = CommandLine::Stats::Csv;
                options.statsFolder = words[static_cast<std::size_t>(optind)];
                // Steps over the folder, which getopt_long knows nothing about. In "--stats=csv
                // out --headless" optind goes from 2 to 3; otherwise the walk would stop at "out"
                // and report it as unknown.
                ++optind;
            } else {
                return {std::nullopt, "--stats takes no value or =csv DIR, not '" + value + "'"};
            }
            break;
        // Only noted here: the parse goes on, so "--help extra" is still refused.
        case 'h':
            options.help = true;
            break;
        case 'D':
            options.listInterfaces = true;
            break;
        case 'n':
            options.noNameResolution = true;
            break;
        case 'r':
            // "--replay=" gets here with an empty value. Stored, it would mean the live interface,
            // so it is refused instead.
            if (value.empty())
                return {std::nullopt, "--replay needs " + ValueName('r')};
            options.replayFile = value;
            break;
        case 'i':
            if (value.empty())
                return {std::nullopt, "--interface needs " + ValueName('i')};
            options.interface = value;
            break;
        case 'w':
            if (value.empty())
                return {std::nullopt, "--write needs " + ValueName('w')};
            // Unlike --replay, where "-" is standard input, the name has no special meaning to
            // offer here; "./-" still names a file.
            if (value == "-")
                return {std::nullopt, "--write needs a file name: writing the capture to standard output is not supported"};
            options.writeFile = value;
            break;
        case 'c': {
            std::uint64_t n = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            // The whole value must be digits that fit 64 bits: "12x" stops early at the x, "-3"
            // does not parse, and a too large number sets ec. 0 is refused because the headless
            // run passes 0 to the engine when no limit was given.
            if (ec != std::errc() || end != value.data() + value.size() || n == 0)
                return {std::nullopt, "--count needs a positive whole number, not '" + value + "'"};
            options.count = n;
            break;
        }
        // Returned for a missing value because of the ':' in kShortOptions. optopt holds the
        // option's letter, for the long spelling too, so a final "--count" gives "--count needs a
        // number of rows".
        case ':':
            return {std::nullopt, Written(words, optind) + " needs " + ValueName(optopt)};
        // optopt is the letter of an unknown short option, 0 for an unknown long one, and 256 or
        // more for a long-only option. For "--headless=x" as the first argument it is 256, so the
        // word itself is shown; before is still 0 on the first pass, and max makes that words[1],
        // not the program name.
        default: {
            // An unknown option, or a long option given a value it does not take.
            std::string text = optopt > 0 && optopt < 256 ? std::string("-") + static_cast<char>(optopt)
                                                         : words[static_cast<std::size_t>(std::max(before, 1))];
            return {std::nullopt, "unknown argument '" + text + "' (try --help)"};
        }
        }
    }
    // The walk also ends at a plain word or after "--"; whatever is left is refused, since no
    // option takes it.
    if (optind < argc)
        return {std::nullopt, "unknown argument '" + words[static_cast<std::size_t>(optind)] + "' (try --help)"};
    // Checked after the walk so that order does not matter: "-c 5 --headless" and "--headless -c
    // 5" both pass.
    if (options.count && !options.headless)
        return {std::nullopt, "--count works only with --headless"};
    if (options.stats != CommandLine::Stats::None && !options.headless)
        return {std::nullopt, "--stats works only with --headless (the window has Statistics)"};
    if (!options.interface.empty() && !options.replayFile.empty())
        return {std::nullopt, "--interface and --replay cannot be used together"};
    // interface is still the text the user wrote; interfaceIndex stays empty here and is filled in
    // once the name is resolved.
    return {options, {}};
}

std::string UsageText()
{
    // Written by hand, apart from the tables: a new option needs its row in kOptions, a letter in
    // kShortOptions if it has one, a case in the switch and its lines here.
    return "Usage: halvern [--headless] [-i ADDRESS|NAME | -r FILE] [-w FILE] [-n] [-c N] [--stats[=csv DIR]]\n"
           "  or:  halvern -D | --help | --version\n"
           "\n"
           "A packet monitor: lists every IPv4 datagram of one interface.\n"
           "\n"
           "  --headless                no window: print each row to standard output, its\n"
           "                            six column texts separated by TAB\n"
           "  -i, --interface ADDRESS|NAME\n"
           "                            capture on this local IPv4 address or on the first\n"
           "                            address of this interface (default: the first\n"
           "                            address of --list-interfaces); in the window it is\n"
           "                            the starting choice of the Interface page\n"
           "  -D, --list-interfaces     print one line per usable IPv4 address with its\n"
           "                            interface name, in the order used for choosing\n"
           "  -r, --replay FILE         read datagrams from a pcap or pcapng file instead of\n"
           "                            the live interface; - reads standard input, listing\n"
           "                            each datagram as it arrives\n"
           "  -w, --write FILE          also write every listed datagram to FILE, a pcap file\n"
           "                            (raw IPv4) that tcpdump and tshark read; created\n"
           "                            private to the user, flushed at least once a second\n"
           "  -n, --no-resolve          no name resolution in this run (the settings stay)\n"
           "  -c, --count N             with --headless: stop after N rows\n"
           "  --stats[=csv DIR]         with --headless: at the end, print the rates (10 s\n"
           "                            buckets), protocols, hosts and conversations of\n"
           "                            the listed rows to standard error as aligned\n"
           "                            tables; =csv DIR writes them to DIR as rates.csv\n"
           "                            (1 s buckets), protocols.csv, hosts.csv and\n"
           "                            conversations.csv instead\n"
           "  -h, --help                show this text\n"
           "  --version                 show the version\n"
           "\n"
           "Environment:\n"
           "  HALVERN_SETTINGS      the settings file to use instead of the default one\n"
           "\n"
           "Exit status: 0 normal end, 1 the capture could not start, 2 bad arguments,\n"
           "an unreadable capture file, a file that cannot be written, or no display for\n"
           "the window.\n";
}
