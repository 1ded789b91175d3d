// Command-line switches: found in table order, applied in table order, whichever form
// (switch or long option) named them.
#include "app/CommandLine.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "app/ExitStatus.h"
#include "common/Host.h"
#include "common/Text.h"

namespace {

// Indexes both kSwitches and the Found array, so its order has to match the table entry for entry.
enum Switch {
    kAltBaud,
    kWorkFolder,
    kListPorts,
    kSecondWorkFolder,
    kRecursive,
    kProfile,
    kInteractive,
    kShowProgress,
    kBaud,
    kPort,
    kGuardAfter,
    kApi,
    kGuardBefore,
    kCommandChar,
    kDataBits,
    kEchoOff,
    kEven,
    kOdd,
    kForceFirmware,
    kAllowFirmware,
    kNoHardwareCheck,
    kNoFirmware,
    kNoBaudChange,
    kModemType,
    kUpdateFolder,
    kServerFolder,
    kUpdateHost,
    kProgramFlagR,
    kSwitchCount
};

// text is what FindSwitch looks for in the upper-cased line; longName is matched exactly against a
// "--" argument.
struct SwitchInfo {
    const char* text;      // as written on the line, upper case
    const char* longName;  // without the leading "--"
    const char* argument;  // name of the value, or nullptr
    const char* help;
    // A value for the usage message of a switch that cannot go without one: left empty, the
    // run would act on something the user did not name (the port saved in Setup.ini, the
    // update folder). nullptr: the switch may be given empty.
    const char* example = nullptr;
};

// In the order the switches are searched for and applied.
constexpr std::array<SwitchInfo, kSwitchCount> kSwitches = {{
    {"/U", "alt-baud-command", nullptr, "firmware loader asks for its rate with \"X\", not \"R\""},
    {"/WC", "work-folder", "DIR", "read descriptor files from DIR, not the update folder",
     "/home/ann/descriptors"},
    {"/GP", "list-ports", nullptr, "write the serial ports to comport.txt and stdout, then quit"},
    {"/WS", "second-work-folder", "DIR", "a second descriptor folder, read after the first",
     "/home/ann/more-descriptors"},
    {"/Q", "recursive-search", nullptr,
     "search the home folder and its sub-folders for descriptors"},
    {"/F", "profile", "FILE", "configure the modem from the profile FILE, then quit", "line.pro"},
    {"/I", "interactive-profile", nullptr, "show the profile window and wait for the user"},
    {"/V", "show-progress", nullptr, "show the profile window while configuring"},
    {"/BS", "baud", "RATE", "baud rate (decimal)"},
    {"/P", "port", "PORT", "serial port, such as ttyUSB0 or /dev/ttyUSB0", "/dev/ttyUSB0"},
    {"/AT", "guard-after", "MS", "guard time after the command characters (decimal or 0x hex)"},
    {"/AP", "api", "1|2", "API mode: 1 plain frames, 2 frames with escaping"},
    {"/BT", "guard-before", "MS", "guard time before the command characters"},
    {"/CC", "command-char", "C", "command-mode character"},
    {"/L", "data-bits", "N", "data bits (always 8; any value is reported and set to 8)"},
    {"ECHOOFF", "echo-off", nullptr, "terminal does not echo typed characters"},
    {"/E", "even-parity", nullptr, "even parity"},
    {"/O", "odd-parity", nullptr, "odd parity (wins over even)"},
    {"/Z", "force-firmware-update", nullptr, "always replace the firmware before writing"},
    {"/Y", "allow-firmware-update", nullptr, "replace the firmware when the version differs"},
    {"/NOHARDWARECHECK", "no-hardware-check", nullptr,
     "program firmware without the hardware-level check (also disables /N)"},
    {"/N", "no-firmware-update", nullptr, "never replace the firmware"},
    {"/BC", "no-baud-change", nullptr, "firmware loader keeps the line rate"},
    {"/M", "modem-type", "NAME",
     "configure the modem type whose descriptor file name contains NAME", "varro24"},
    {"/D", "update-folder", "DIR", "local folder of the command-line update run", "/srv/updates"},
    {"/S", "update-server-folder", "DIR", "server folder of the command-line update run",
     "/media/usb/update"},
    {"/X", "update-host", "HOST", "FTP host of the update server", "ftp.example.com"},
    {"/R", "program-flag-r", nullptr, "bootloader access with the fixed code"},
}};

// One per switch: whether any form named it, and the raw value text, which keeps its case.
struct Found {
    bool present = false;
    std::string value;
};

// Only a blank separates words, so a switch glued to the previous text, as in "X/P", is not found.
bool AtWordStart(const std::string& line, std::size_t pos) {
    return pos == 0 || line[pos - 1] == ' ';
}

// First occurrence of the switch at a word start; ECHOOFF may also follow a word-start "/".
std::optional<std::size_t> FindSwitch(const std::string& upper, const std::string& text) {
    // Only the left edge is checked. "/N" therefore also matches at the start of
    // "/NOHARDWARECHECK", which ParseCommandLine allows for. Later occurrences are tried only when
    // an earlier one is not at a word start.
    for (std::size_t pos = upper.find(text); pos != std::string::npos;
         pos = upper.find(text, pos + 1)) {
        if (AtWordStart(upper, pos))
            return pos;
        if (text[0] != '/' && pos > 0 && upper[pos - 1] == '/' && AtWordStart(upper, pos - 1))
            return pos;
    }
    return std::nullopt;
}

// The text after the switch up to the next " /", or to the end of the line.
std::string SwitchValue(const std::string& line, std::size_t pos, std::size_t length) {
    std::size_t start = pos + length;
    std::size_t end = line.find(" /", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Hex is chosen when "0x" appears anywhere in the value, and strtoul with base 16 accepts that
// prefix. Results are cut to 16 bits: "0x1F4" gives 500, while "70000" gives 4464. A value with no
// digits gives 0.
std::uint16_t ParseGuardTime(const std::string& value) {
    if (ToUpper(value).find("0X") != std::string::npos)
        return static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 16));
    return static_cast<std::uint16_t>(std::atoi(value.c_str()));
}

// Only leading blanks go. Trailing text up to the next " /" stays.
std::string FolderValue(const std::string& value) {
    std::string folder = TrimLeft(value);
    // A bare drive-like name ("C:") names the folder itself.
    if (!folder.empty() && folder.back() == ':')
        folder += '/';
    return folder;
}

// Switches are applied in table order, so a later entry overrides an earlier one. /O after /E
// leaves odd parity, and /Y after /Z clears the forced update. Either /I or /V turns off
// unattended running.
void Apply(const std::array<Found, kSwitchCount>& found, StartupOptions& o, CTesmarApp& app) {
    auto has = [&](Switch s) { return found[s].present; };
    auto value = [&](Switch s) -> const std::string& { return found[s].value; };

    if (has(kAltBaud))
        app.altBaudCommand = 1;
    if (has(kWorkFolder))
        o.firstDescriptorFolder = FolderValue(value(kWorkFolder));
    if (has(kListPorts))
        o.listPortsOnly = true;
    if (has(kSecondWorkFolder))
        o.secondDescriptorFolder = FolderValue(value(kSecondWorkFolder));
    if (has(kRecursive))
        o.recursiveDescriptorSearch = true;
    if (has(kProfile))
        o.profileFile = TrimRight(value(kProfile));
    if (has(kInteractive)) {
        o.interactiveProfile = true;
        o.unattended = false;
    }
    if (has(kShowProgress)) {
        o.showProfileProgress = true;
        o.unattended = false;
    }
    if (has(kBaud))
        o.serialSettings.baudRate = static_cast<std::uint32_t>(std::atoi(value(kBaud).c_str()));
    if (has(kPort))
        o.portName = value(kPort);
    if (has(kGuardAfter))
        o.guardTimeAfter = ParseGuardTime(value(kGuardAfter));
    // Only the first character counts: "1" selects plain frames, "2" selects frames with escaping,
    // and anything else leaves the API settings unchanged.
    if (has(kApi) && !value(kApi).empty()) {
        if (value(kApi)[0] == '1')
            app.apiMode = 1;
        if (value(kApi)[0] == '2') {
            app.apiMode = 1;
            app.apiEscape = 1;
        }
    }
    if (has(kGuardBefore))
        o.guardTimeBefore = ParseGuardTime(value(kGuardBefore));
    if (has(kCommandChar) && !value(kCommandChar).empty())
        o.commandChar = static_cast<std::uint8_t>(value(kCommandChar)[0]);
    // Any /L value, valid or not, is replaced with 8 and reported in a message box.
    if (has(kDataBits)) {
        o.serialSettings.dataBits = 8;
        Host().MessageBox("Incorrect setting for /L option (number of bits). Settings value to 8",
                          "Command line error", MsgButtons::Ok, MsgIcon::Warning);
    }
    if (has(kEchoOff))
        o.terminalEchoOff = true;
    if (has(kEven))
        o.serialSettings.parity = kParityEven;
    if (has(kOdd))
        o.serialSettings.parity = kParityOdd;
    if (has(kForceFirmware)) {
        o.forceFirmwareUpdate = true;
        o.skipFirmwareUpdate = false;
    }
    if (has(kAllowFirmware)) {
        o.forceFirmwareUpdate = false;
        o.skipFirmwareUpdate = false;
    }
    // /NOHARDWARECHECK takes precedence over /N, which is then not applied, matching the skip in
    // ParseCommandLine.
    if (has(kNoHardwareCheck))
        app.noHardwareCheck = 1;
    else if (has(kNoFirmware))
        o.skipFirmwareUpdate = true;
    if (has(kNoBaudChange))
        app.noBaudChange = 1;
    if (has(kModemType))
        o.modemTypeName = value(kModemType);
    if (has(kUpdateFolder))
        o.updateLocalFolder = TrimRight(value(kUpdateFolder));
    if (has(kServerFolder))
        o.updateServerFolder = TrimRight(value(kServerFolder));
    if (has(kUpdateHost))
        app.updateHost = value(kUpdateHost);
    if (has(kProgramFlagR))
        app.programFlagR = 1;
}

}  // namespace

// Two passes. Arguments starting with "--" (other than a bare "--") are parsed as long options
// straight away. Every other argument is joined with single blanks into one line that is then
// searched for Windows-style switches. Any error returns at once with result.error set, and no
// option is applied.
SCommandLineResult ParseCommandLine(const std::vector<std::string>& args, StartupOptions& options,
                                    CTesmarApp& app) {
    SCommandLineResult result;
    std::array<Found, kSwitchCount> found;
    std::string line;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            if (!line.empty())
                line += ' ';
            line += arg;
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        if (std::size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // These five exist only as long options and set flags on the result, not on the options or
        // the app.
        if (name == "help" || name == "version" || name == "demo" || name == "json" ||
            name == "yes") {
            if (inlineValue) {
                result.error = "option '--" + name + "' takes no value";
                return result;
            }
            (name == "help"      ? result.help
             : name == "version" ? result.version
             : name == "demo"    ? result.demo
             : name == "yes"     ? result.yes
                                 : result.json) = true;
            continue;
        }
        int index = -1;
        for (int s = 0; s < kSwitchCount; ++s)
            if (name == kSwitches[s].longName)
                index = s;
        if (index < 0) {
            result.error = "unrecognized option '--" + name + "'";
            return result;
        }
        Found& f = found[index];
        f.present = true;
        // A value comes from "=..." or else from the next argument, which is taken even if it
        // begins with "--".
        if (kSwitches[index].argument) {
            if (inlineValue) {
                f.value = *inlineValue;
            } else if (i + 1 < args.size()) {
                f.value = args[++i];
            } else {
                result.error = "option '--" + name + "' requires a value";
                return result;
            }
        } else if (inlineValue) {
            result.error = "option '--" + name + "' takes no value";
            return result;
        }
    }

    // A switch named by a long option is not searched for in the line, so the long option's value
    // wins. Positions found in the upper-cased text are used to cut values from the original line,
    // which keep their case.
    const std::string upper = ToUpper(line);
    const bool noHardwareCheck = FindSwitch(upper, "/NOHARDWARECHECK").has_value();
    for (int s = 0; s < kSwitchCount; ++s) {
        if (found[s].present)
            continue;
        // Without this skip, "/N" would match at the start of "/NOHARDWARECHECK" and be recorded
        // as a switch of its own.
        if (s == kNoFirmware && noHardwareCheck)
            continue;
        const std::string text = kSwitches[s].text;
        if (std::optional<std::size_t> pos = FindSwitch(upper, text)) {
            found[s].present = true;
            found[s].value = SwitchValue(line, *pos, text.size());
        }
    }
    // A switch that needs a value and has none is a usage error before anything is opened.
    // "/P /dev/ttyUSB0" (a blank after the switch) also counts: the Windows-style value starts
    // right after the switch's letters, and a leading blank would name another port.
    for (int s = 0; s < kSwitchCount; ++s) {
        // Only switches with an example are checked. An empty /BS, for instance, goes through and
        // atoi turns it into 0.
        const SwitchInfo& info = kSwitches[s];
        if (!found[s].present || !info.example)
            continue;
        const std::string& value = found[s].value;
        const bool blankFirst = s == kPort && !value.empty() && value[0] == ' ';
        if (!Trim(value).empty() && !blankFirst)
            continue;
        // For /P this reads "/P needs a value right after it, without a blank: /P/dev/ttyUSB0 or
        // --port=/dev/ttyUSB0".
        result.error = std::string(info.text) +
                       " needs a value right after it, without a blank: " + info.text +
                       info.example + " or --" + info.longName + "=" + info.example;
        return result;
    }
    Apply(found, options, app);
    return result;
}

// Builds the usage text. Each table entry's names are padded to column 42 and followed by its help
// text. Names too wide for that column end their own line, and the help goes on the next line,
// indented 42 blanks.
std::string CommandLineHelp() {
    std::string help =
        "Usage: korvane [SWITCH]... [OPTION]...\n"
        "Configure, program and test serial radio modems.\n"
        "\n"
        "Without switches Korvane opens its window. Switches are written as on Windows, the\n"
        "value right after the name (/P/dev/ttyUSB0, /BS115200), and are recognised at the\n"
        "start of the line or after a blank; names are case-insensitive, values keep their\n"
        "case. A value runs up to the next \" /\". Every switch has a long option as well.\n"
        "\n";
    for (const SwitchInfo& s : kSwitches) {
        std::string names = std::string("  ") + s.text;
        names += (s.argument ? std::string(s.argument) : "");
        names +=
            ", --" + std::string(s.longName) + (s.argument ? "=" + std::string(s.argument) : "");
        if (names.size() < 42)
            names.resize(42, ' ');
        else
            names += "\n" + std::string(42, ' ');
        help += names + s.help + "\n";
    }
    help +=
        "  --demo                                  use simulated modems and a separate demo home\n"
        "  --json                                  with /F or /M: print the run's record as one\n"
        "                                          JSON object on stdout at the end\n"
        "  --yes                                   answer yes to the update run's question (/S "
        "/D)\n"
        "  --help                                  show this help and exit\n"
        "  --version                               show the version and exit\n"
        "\n"
        "Files live in the home folder: $KORVANE_HOME if set, else\n"
        "$XDG_DATA_HOME/korvane (~/.local/share/korvane). A profile or folder given on the\n"
        "command line is taken relative to the current directory.\n"
        "\n"
        "Every configuration run (/F, /M) appends one line to results.csv in the home\n"
        "folder: time (ISO 8601), port, its /dev/serial/by-id name, modem type, firmware\n"
        "before and after, serial number (SH SL), profile, verdict, return code (decimal),\n"
        "duration in ms. Runs on several ports at once may share one home folder: each holds\n"
        "its port exclusively, writes its own return-code file, and appends its line whole;\n"
        "Setup.ini is only read.\n"
        "\n";
    // Ends with the text that ExitStatusHelp returns.
    help += ExitStatusHelp();
    return help;
}
