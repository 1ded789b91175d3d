// Option parsing and help text of korvane-modemsim.
#include "sim/ModemSimOptions.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

#include "sim/ParamTable.h"

namespace {

// A leading sign is refused because strtoull would accept "-1" and negate it into a huge value.
// errno catches overflow, and *end rejects trailing text such as "12ms".
bool ParseNumber(const std::string& text, int base, std::uint64_t min, std::uint64_t max,
                 std::uint64_t& value) {
    // An empty string must be refused here: strtoull would return 0 with end at the terminating
    // NUL, and the remaining checks would pass it.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(text.c_str(), &end, base);
    // For example, "--rate 8" gives n = 8, which is above max 7, so it fails. "--command-char 2B"
    // is read in base 16 as 0x2B. In base 16, strtoull also accepts a leading "0x".
    if (errno || *end != '\0' || n < min || n > max)
        return false;
    value = n;
    return true;
}

// takesValue decides whether the parser expects "=VALUE" or takes the next argument. apply
// receives an empty string for flags.
struct SOption {
    bool takesValue;
    // Applies the value; false when it is not acceptable.
    std::function<bool(const std::string&, SModemSimOptions&)> apply;
};

// base, limits and setter are captured by value, so the lambda outlives this call. The setter runs
// only for a number in range, so a bad value leaves the options untouched.
SOption Number(int base, std::uint64_t min, std::uint64_t max,
               std::function<void(std::uint64_t, SModemSimOptions&)> set) {
    return {true, [=](const std::string& text, SModemSimOptions& o) {
                std::uint64_t n = 0;
                if (!ParseNumber(text, base, min, max, n))
                    return false;
                set(n, o);
                return true;
            }};
}

// The value is ignored. "--flag=x" is refused by the parser before apply is reached.
SOption Flag(std::function<void(SModemSimOptions&)> set) {
    return {false, [=](const std::string&, SModemSimOptions& o) {
                set(o);
                return true;
            }};
}

// An empty value such as "--link=" or "--state ''" is refused rather than stored.
SOption Text(std::function<void(const std::string&, SModemSimOptions&)> set) {
    return {true, [=](const std::string& text, SModemSimOptions& o) {
                if (text.empty())
                    return false;
                set(text, o);
                return true;
            }};
}

// The names match exactly and in lower case, so "Own" is refused.
bool ParseBootloaderKind(const std::string& text, SModemSimOptions& o) {
    static const std::map<std::string, SimBootloaderKind> kinds{
        {"none", SimBootloaderKind::None},
        {"own", SimBootloaderKind::Own},
        {"ember", SimBootloaderKind::Ember}};
    auto it = kinds.find(text);
    if (it == kinds.end())
        return false;
    o.config.boot.kind = it->second;
    return true;
}

// The allowed magnitude depends on the sign so that the result fits int8_t: "-128" reads 128 and
// stores -128, while "128" is refused.
bool ParseRevision(const std::string& text, SModemSimOptions& o) {
    const bool negative = !text.empty() && text[0] == '-';
    std::uint64_t n = 0;
    if (!ParseNumber(negative ? text.substr(1) : text, 10, 0, negative ? 128 : 127, n))
        return false;
    o.config.boot.hardwareRevision =
        static_cast<std::int8_t>(negative ? -static_cast<int>(n) : static_cast<int>(n));
    return true;
}

// Only a single upper-case R or X is accepted, and it is stored as that character.
bool ParseRateCommand(const std::string& text, SModemSimOptions& o) {
    if (text != "R" && text != "X")
        return false;
    o.config.boot.rateCommand = text[0];
    return true;
}

// START:END:WIDTH, addresses in hexadecimal, width 1 to 4.
bool ParseVanishStep(const std::string& text, SModemSimOptions& o) {
    // The page number is parsed only to validate it. The step is stored as the text given.
    std::uint64_t page = 0;
    // "at:" must be followed by two or three characters (total length 5 or 6). A page is decimal,
    // from 0 to 0xFFFFFF.
    const bool valid =
        text == "escape" || text == "reboot" ||
        (text.rfind("at:", 0) == 0 && text.size() >= 5 && text.size() <= 6) ||
        (text.rfind("page:", 0) == 0 && ParseNumber(text.substr(5), 10, 0, 0xFFFFFF, page));
    if (valid)
        o.vanishAt = text;
    return valid;
}

bool ParseImageCheck(const std::string& text, SModemSimOptions& o) {
    const std::size_t first = text.find(':');
    // The second colon is only looked for after the first. Either one missing leaves npos and
    // refuses the text.
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        return false;
    std::uint64_t start = 0, end = 0, width = 0;
    // Start and end are hexadecimal and the width is decimal, from 1 to 4. A third colon leaves a
    // ':' in the width and fails it. "0:7FFF:2" gives start 0, end 0x7FFF and width 2.
    if (!ParseNumber(text.substr(0, first), 16, 0, 0xFFFFFFFF, start) ||
        !ParseNumber(text.substr(first + 1, second - first - 1), 16, 0, 0xFFFFFFFF, end) ||
        !ParseNumber(text.substr(second + 1), 10, 1, 4, width) || end <= start)
        return false;
    o.config.boot.imageCheck =
        SSimImageCheck{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end),
                       static_cast<std::uint32_t>(width)};
    return true;
}

// "PORT" or "HOST:PORT" ("[V6]:PORT"); the host is an address literal.
bool ParseTcp(const std::string& text, SModemSimOptions& o) {
    // The last colon is used so that the colons of an IPv6 address stay in the host. "[::1]:5000"
    // gives host "[::1]", which loses its brackets and becomes "::1".
    const std::size_t colon = text.rfind(':');
    // With no colon the whole text is the port, and the host stays whatever tcpHost already holds.
    std::string host = colon == std::string::npos ? o.tcpHost : text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // in6_addr is large enough for either family. The parsed address is discarded, and only
    // whether parsing succeeded matters.
    in6_addr scratch{};
    const bool literal = ::inet_pton(AF_INET, host.c_str(), &scratch) == 1 ||
                         ::inet_pton(AF_INET6, host.c_str(), &scratch) == 1;
    std::uint64_t port = 0;
    // Port 0 is allowed. The help text says it takes a free port.
    if (!literal ||
        !ParseNumber(text.substr(colon == std::string::npos ? 0 : colon + 1), 10, 0, 65535, port))
        return false;
    o.tcp = true;
    o.tcpHost = host;
    o.tcpPort = static_cast<unsigned>(port);
    return true;
}

// The far-end settings are created on first use, so any --far option turns on the far end. Later
// --far options change the same settings.
SSimLinkConfig& FarEnd(SModemSimOptions& o) {
    if (!o.farEnd)
        o.farEnd.emplace();
    return *o.farEnd;
}

// The table is built once, on first call, as a function-local static. Keys include the leading
// "--", so lookups must match the full name.
const std::map<std::string, SOption>& Options() {
    static const std::map<std::string, SOption> options{
        {"--help", Flag([](SModemSimOptions& o) { o.help = true; })},
        {"--link", Text([](const std::string& v, SModemSimOptions& o) { o.link = v; })},
        {"--tcp", {true, ParseTcp}},
        {"--state", Text([](const std::string& v, SModemSimOptions& o) { o.stateFile = v; })},
        {"--api",
         Number(10, 0, 2, [](std::uint64_t n, SModemSimOptions& o) { o.config.apiMode = n; })},
        {"--guard-time",
         Number(10, 2, 0x0CE4,
                [](std::uint64_t n, SModemSimOptions& o) { o.config.guardTimeMs = n; })},
        {"--command-char",
         Number(16, 0, 0xFF,
                [](std::uint64_t n, SModemSimOptions& o) { o.config.commandChar = n; })},
        {"--command-timeout",
         Number(16, 2, 0xFFFF,
                [](std::uint64_t n, SModemSimOptions& o) { o.config.commandTimeout = n; })},
        {"--rate",
         Number(10, 0, 7, [](std::uint64_t n, SModemSimOptions& o) { o.config.rateIndex = n; })},
        {"--latency", Number(10, 0, 60000,
                             [](std::uint64_t n, SModemSimOptions& o) {
                                 // The value is in milliseconds, from 0 to 60000. The guard-time
                                 // entry above uses 2..0x0CE4, which is 2..3300 as the help text
                                 // gives it.
                                 o.config.replyLatency = std::chrono::milliseconds(n);
                             })},
        {"--no-pacing", Flag([](SModemSimOptions& o) { o.config.pacing = false; })},
        {"--firmware", Number(16, 0, 0xFFFF,
                              [](std::uint64_t n, SModemSimOptions& o) {
                                  // The version is read as hexadecimal, so "10A5" is 0x10A5.
                                  o.config.firmwareVersion = static_cast<std::uint32_t>(n);
                              })},
        {"--hardware", Number(16, 0, 0xFFFF,
                              [](std::uint64_t n, SModemSimOptions& o) {
                                  // Hexadecimal like --firmware, limited to 0xFFFF.
                                  o.config.hardwareVersion = static_cast<std::uint32_t>(n);
                              })},
        {"--serial",
         Number(16, 0, UINT64_MAX,
                [](std::uint64_t n, SModemSimOptions& o) { o.config.serialNumber = n; })},
        {"--rssi", Number(16, 0, 0xFF,
                          [](std::uint64_t n, SModemSimOptions& o) {
                              // Hexadecimal, limited to 0xFF so that it fits the byte.
                              o.config.rssi = static_cast<std::uint8_t>(n);
                          })},
        {"--no-escape-sequence",
         Flag([](SModemSimOptions& o) { o.config.escapeSequence = false; })},
        {"--echo", Flag([](SModemSimOptions& o) { o.config.echo = true; })},
        {"--refuse",
         Text([](const std::string& v, SModemSimOptions& o) { o.refused.push_back(v); })},
        {"--silent-replies", Number(10, 0, 1000000,
                                    [](std::uint64_t n, SModemSimOptions& o) {
                                        // The upper limit of a million keeps the count well within
                                        // int.
                                        o.silentReplies = static_cast<int>(n);
                                    })},
        {"--far-loopback", Flag([](SModemSimOptions& o) { FarEnd(o); })},
        {"--far-loss", Number(10, 0, 100,
                              [](std::uint64_t n, SModemSimOptions& o) {
                                  // A percentage becomes a fraction: 25 gives 0.25.
                                  FarEnd(o).lossRate = static_cast<double>(n) / 100.0;
                              })},
        {"--far-corrupt", Number(10, 0, 100,
                                 [](std::uint64_t n, SModemSimOptions& o) {
                                     // Same scale as --far-loss: 100 gives 1.0.
                                     FarEnd(o).corruptRate = static_cast<double>(n) / 100.0;
                                 })},
        {"--far-delay", Number(10, 0, 60000,
                               [](std::uint64_t n, SModemSimOptions& o) {
                                   // Milliseconds, 0..60000, stored as a duration.
                                   FarEnd(o).extraDelay = std::chrono::milliseconds(n);
                               })},
        {"--far-distance", Number(10, 1, 100000,
                                  [](std::uint64_t n, SModemSimOptions& o) {
                                      // The minimum is 1 m, which keeps the help's 20 log10(M)
                                      // finite. At 1 m that term is 0 and the RSSI is 40.
                                      FarEnd(o).distanceMetres = static_cast<double>(n);
                                  })},
        {"--far-walk", Number(10, 0, 10000,
                              [](std::uint64_t n, SModemSimOptions& o) {
                                  // Whole metres, 0..10000.
                                  FarEnd(o).metresPerPacket = static_cast<double>(n);
                              })},
        {"--far-packet", Number(10, 0, 65535,
                                [](std::uint64_t n, SModemSimOptions& o) {
                                    // 0..65535 bytes.
                                    FarEnd(o).packetLength = static_cast<std::size_t>(n);
                                })},
        {"--bootloader", {true, ParseBootloaderKind}},
        {"--boot-id",
         Text([](const std::string& v, SModemSimOptions& o) { o.config.boot.identity = v; })},
        {"--crc-mode", Flag([](SModemSimOptions& o) { o.config.boot.crcMode = true; })},
        {"--hardware-type", Number(10, 0, 0xFF,
                                   [](std::uint64_t n, SModemSimOptions& o) {
                                       // Decimal, unlike --hardware, which is hexadecimal.
                                       o.config.boot.hardwareType = static_cast<std::uint8_t>(n);
                                   })},
        {"--hardware-revision", {true, ParseRevision}},
        {"--page-size", Number(10, 1, 0xFFFF,
                               [](std::uint64_t n, SModemSimOptions& o) {
                                   // 1..0xFFFF, so the value fits uint16_t and cannot be 0.
                                   o.config.boot.pageSize = static_cast<std::uint16_t>(n);
                               })},
        {"--page-count", Number(10, 1, 0x1000000,
                                [](std::uint64_t n, SModemSimOptions& o) {
                                    // The upper limit, 0x1000000, is one more than the largest
                                    // page number --vanish-at accepts (0xFFFFFF), so every page of
                                    // the largest flash can be named.
                                    o.config.boot.pageCount = static_cast<std::uint32_t>(n);
                                })},
        {"--programming-rate", Number(10, 0, 4000000,
                                      [](std::uint64_t n, SModemSimOptions& o) {
                                          // Decimal baud, 0..4000000. The help text gives 0 as
                                          // offering no programming rate.
                                          o.config.boot.programmingRate =
                                              static_cast<std::uint32_t>(n);
                                      })},
        {"--rate-command", {true, ParseRateCommand}},
        {"--no-percent-p", Flag([](SModemSimOptions& o) { o.config.boot.percentPEntry = false; })},
        {"--reset-time", Number(10, 0, 60000,
                                [](std::uint64_t n, SModemSimOptions& o) {
                                    // Milliseconds from ATFR until the restart, 0..60000.
                                    o.config.boot.resetTime = std::chrono::milliseconds(n);
                                })},
        {"--image-check", {true, ParseImageCheck}},
        {"--page-failures", Number(10, 0, 1000000,
                                   [](std::uint64_t n, SModemSimOptions& o) {
                                       // The number of pages that get the program-failure answer.
                                       o.pageFailures = static_cast<int>(n);
                                   })},
        {"--checksum-errors", Number(10, 0, 1000000,
                                     [](std::uint64_t n, SModemSimOptions& o) {
                                         // The number of pages that get the checksum-error answer.
                                         o.checksumErrors = static_cast<int>(n);
                                     })},
        {"--vanish-at", {true, ParseVanishStep}},
        {"--block-naks",
         Number(10, 0, 1000000,
                [](std::uint64_t n, SModemSimOptions& o) { o.blockNaks = static_cast<int>(n); })},
    };
    // Returns a reference to the static table, which lives until the program ends.
    return options;
}

}  // namespace

// Parsing stops at the first error, leaving options partly filled. A repeated option overwrites
// the earlier value, except --refuse, which collects every name.
bool ParseModemSimOptions(const std::vector<std::string>& args, SModemSimOptions& options,
                          std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // Only arguments starting with "--" are split, at their first '=': "--link=a=b" gives the
        // value "a=b". Anything else is looked up whole and refused.
        if (std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        // The lookup is exact, with no abbreviations, so "--lin" is unrecognized.
        auto it = Options().find(name);
        if (it == Options().end()) {
            error = "unrecognized option '" + args[i] + "'";
            return false;
        }
        const SOption& option = it->second;
        if (option.takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = "option '" + name + "' requires a value";
                return false;
            }
            // The next argument is taken even if it looks like an option: "--link --tcp" makes
            // "--tcp" the link path.
            value = args[++i];
        } else if (!option.takesValue && inlineValue) {
            error = "option '" + name + "' takes no value";
            return false;
        }
        // An option's own checks, such as ranges, name sets and formats, decide here. The error
        // then quotes both the value and the option.
        if (!option.apply(value, options)) {
            error = "invalid value '" + value + "' for option '" + name + "'";
            return false;
        }
    }
    // This runs after every argument, so the conflict is found whichever order --tcp and --link
    // were given in.
    if (options.tcp && !options.link.empty()) {
        error = "option '--link' cannot be used with '--tcp'";
        return false;
    }
    // The names are checked against the parameter table in config.params. None of these options
    // changes that table, so this is the table the options started with.
    for (const std::string& name : options.refused)
        if (!FindParam(options.config.params, name)) {
            error = "unknown parameter '" + name + "' for option '--refuse'";
            return false;
        }
    return true;
}

// The text is written by hand, and nothing derives it from Options(). A new option or a changed
// range needs a matching line here.
std::string ModemSimHelp() {
    return "Usage: korvane-modemsim [OPTION]...\n"
           "Simulates a serial radio modem on a pseudo-terminal (or over TCP with --tcp).\n"
           "Prints the terminal's path (or port name) on stdout and serves it, one program\n"
           "after another, until SIGINT or SIGTERM.\n"
           "The modem hears a program at another baud rate garbled, and is heard so.\n"
           "\n"
           "  --link PATH             also make PATH a symlink to the terminal (removed at exit)\n"
           "  --tcp [HOST:]PORT       serve over TCP instead, one connection at a time, as an\n"
           "                          Ethernet board does; prints the port name tcp:HOST:PORT\n"
           "                          (HOST defaults to 127.0.0.1, PORT 0 takes a free port)\n"
           "  --state FILE            non-volatile memory: loaded at start, saved on every ATWR\n"
           "  --api 0|1|2             API mode (AP) factory default\n"
           "  --guard-time MS         guard time (GT) factory default in ms, 2..3300\n"
           "  --command-char HEX      command character (CC) factory default\n"
           "  --command-timeout HEX   command-mode time-out (CT) in 100 ms units, 2..FFFF\n"
           "  --rate INDEX            line rate (BD) factory default, 0..7 = 1200..115200\n"
           "  --latency MS            delay before each reply (default 3)\n"
           "  --no-pacing             send without line-rate timing\n"
           "  --firmware HEX          firmware version (ATVR, default 10A5)\n"
           "  --hardware HEX          hardware version (ATHV, default 1846)\n"
           "  --serial HEX            64-bit serial number (ATSH, ATSL)\n"
           "  --rssi HEX              signal strength of the last packet (ATDB, default 28)\n"
           "  --no-escape-sequence    never enter command mode by escape sequence\n"
           "  --echo                  echo command-mode characters\n"
           "  --refuse NAME           answer ERROR (API status 3) to sets of NAME; repeatable\n"
           "  --silent-replies N      stay silent for the first N replies\n"
           "  --help                  show this text\n"
           "\n"
           "Range test: a far modem that loops its serial data back over the radio; each\n"
           "--far option implies it:\n"
           "  --far-loopback          loop data back over a perfect link\n"
           "  --far-loss PERCENT      packets lost on the way\n"
           "  --far-corrupt PERCENT   packets that come back with one byte changed\n"
           "  --far-delay MS          extra time the far end takes\n"
           "  --far-distance M        distance in metres; RSSI 40 + 20 log10(M) (default 10)\n"
           "  --far-walk M            metres added with every packet\n"
           "  --far-packet N          bytes per radio packet (default: each run of data)\n"
           "\n"
           "Bootloader (entered by AT%P with the access code, or by ATFR with a break held,\n"
           "DTR on and RTS off, which a pseudo-terminal cannot carry):\n"
           "  --bootloader own|ember|none  own byte-command bootloader at 38400 (default),\n"
           "                          Ember-style menu at 115200 with XMODEM-CRC, or none\n"
           "  --boot-id TEXT          identity answering \"B\": 100A or 100B (first\n"
           "                          generation), a version below 1000 (old protocol) or\n"
           "                          from 1000 (new protocol); default 1001\n"
           "  --crc-mode              pages with a 16-bit number and a CRC-16\n"
           "  --hardware-type N       hardware type, 0..255 (default 24)\n"
           "  --hardware-revision N   hardware revision, -128..127 (default 0)\n"
           "  --page-size N           flash page size in bytes (default 128; Ember: 128)\n"
           "  --page-count N          flash pages (default 1024)\n"
           "  --programming-rate BAUD rate offered for programming, 0 for none (default 115200)\n"
           "  --rate-command R|X      command that asks for it (default R)\n"
           "  --no-percent-p          no entry by AT%P\n"
           "  --reset-time MS         ATFR until the restart (default 500)\n"
           "  --image-check S:E:W     image check on \"C\": W-byte words from hex address S\n"
           "                          to E sum to 0\n"
           "  --page-failures N       answer 0x13 to the first N pages\n"
           "  --checksum-errors N     answer 0x12 to the first N pages\n"
           "  --block-naks N          answer NAK to the first N XMODEM blocks\n"
           "  --vanish-at STEP        the device goes away (the terminal closes and the tool\n"
           "                          ends) at STEP: escape, at:XX (the first command ATXX),\n"
           "                          page:N (bootloader page N) or reboot (the image check\n"
           "                          that starts the new firmware)\n"
           "  The application reports as its version (ATVR) the big-endian word at flash\n"
           "  address 0x10 of the image it runs.\n"
           "\n"
           "Signals:\n"
           "  SIGUSR1  press the reset switch: the modem restarts with its stored values and\n"
           "           says \"korvane-modemsim: reset\" on stderr. (A modem that starts up while\n"
           "           the host holds a break enters command mode, but a pseudo-terminal\n"
           "           cannot carry a break.)\n"
           "  SIGINT, SIGTERM  stop\n"
           "\n"
           "Exit status:\n"
           "  0  stopped by SIGINT or SIGTERM, or --help\n"
           "  1  the terminal, the TCP port, the link or the state file could not be set up\n"
           "  2  unknown option or bad value\n";
}
