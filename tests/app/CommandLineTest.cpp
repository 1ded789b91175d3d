// The command line as a table of cases: switches, long options, their order and values.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/CaseName.h"
#include "support/ScriptedHost.h"

namespace {

// Everything one parse leaves behind, so a table check can look at the options, the app fields,
// the parse result and the messages together.
struct Parsed {
    StartupOptions options;
    CTesmarApp app;
    SCommandLineResult result;
    std::vector<SRecordedMessage> messages;
};

// Splits at blanks the way a shell would for these simple lines.
std::vector<std::string> Words(const std::string& line) {
    // An empty line gives no words at all, which is how the "" case parses an empty argument list;
    // runs of blanks give no empty words, because a word is only pushed when it is non-empty.
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no blank after it, so it is pushed here; without this step "/PCOM3" would
    // give no words.
    if (!word.empty())
        words.push_back(word);
    return words;
}

Parsed Parse(const std::vector<std::string>& args) {
    // The scripted host records the messages the parser raises, so they can be checked instead of
    // being shown.
    CScriptedHost host;
    CHostScope scope(host);
    Parsed p;
    p.result = ParseCommandLine(args, p.options, p.app);
    // The messages are copied out before the host and its scope end at return.
    p.messages = host.Messages();
    return p;
}

// The line is split by Words, so a case cannot hold a value with blanks;
// AQuotedValueKeepsItsBlanks passes such words directly.
struct Case {
    const char* line;
    std::function<void(const Parsed&)> check;
};

// Case names and failure reports show the command line, not the bytes of the case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class CommandLineCase : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCase, GivesTheExpectedOptions) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.line);
    Parsed p = Parse(Words(c.line));
    // Every table case must parse without an error; any error text is printed with the failure.
    EXPECT_TRUE(p.result.error.empty()) << p.result.error;
    c.check(p);
}

const Case kCases[] = {
    {"",
     [](const Parsed& p) {
         // With no arguments the defaults hold: unattended and skipFirmwareUpdate are on, and the
         // guard times and command character keep their all-ones values.
         EXPECT_TRUE(p.options.unattended);
         EXPECT_TRUE(p.options.skipFirmwareUpdate);
         EXPECT_FALSE(p.options.forceFirmwareUpdate);
         EXPECT_EQ(p.options.guardTimeAfter, 0xFFFF);
         EXPECT_EQ(p.options.guardTimeBefore, 0xFFFF);
         EXPECT_EQ(p.options.commandChar, 0xFF);
         EXPECT_EQ(p.options.serialSettings.baudRate, 0u);
         EXPECT_EQ(p.options.serialSettings.dataBits, 8);
         EXPECT_EQ(p.options.serialSettings.parity, kParityNone);
         EXPECT_TRUE(p.messages.empty());
     }},
    {"/PCOM3", [](const Parsed& p) { EXPECT_EQ(p.options.portName, "COM3"); }},
    {"/pcom3", [](const Parsed& p) { EXPECT_EQ(p.options.portName, "com3"); }},
    {"/P/dev/ttyUSB0",
     [](const Parsed& p) {
         EXPECT_EQ(p.options.portName, "/dev/ttyUSB0");
         // "/dev" inside the value is not the update-folder switch.
         EXPECT_TRUE(p.options.updateLocalFolder.empty());
     }},
    {"/F/home/Ann/Setup/x.pro /P/dev/ttyUSB1",
     [](const Parsed& p) {
         EXPECT_EQ(p.options.profileFile, "/home/Ann/Setup/x.pro");
         EXPECT_EQ(p.options.portName, "/dev/ttyUSB1");
         // "/Setup" inside the profile path must not be taken as the /S switch.
         EXPECT_TRUE(p.options.updateServerFolder.empty());
     }},
    {"/AT0X3E8 /BT1000",
     [](const Parsed& p) {
         // Both spellings give 1000: "0X3E8" is read as hexadecimal (3×256 + 14×16 + 8), and
         // "1000" as decimal.
         EXPECT_EQ(p.options.guardTimeAfter, 1000);
         EXPECT_EQ(p.options.guardTimeBefore, 1000);
     }},
    {"/AT0x3e8 /BT0x1zz",
     [](const Parsed& p) {
         EXPECT_EQ(p.options.guardTimeAfter, 1000);
         EXPECT_EQ(p.options.guardTimeBefore, 1);  // partial hexadecimal reading
     }},
    {"/ATabc /BT70000",
     [](const Parsed& p) {
         // "abc" reads as 0, and 70000 keeps only its low 16 bits, 70000 − 65536 = 4464.
         EXPECT_EQ(p.options.guardTimeAfter, 0);
         EXPECT_EQ(p.options.guardTimeBefore, 70000 & 0xFFFF);
     }},
    {"/BS115200", [](const Parsed& p) { EXPECT_EQ(p.options.serialSettings.baudRate, 115200u); }},
    {"/BSfast", [](const Parsed& p) { EXPECT_EQ(p.options.serialSettings.baudRate, 0u); }},
    {"/AP1",
     [](const Parsed& p) {
         // /AP1, /AP2 and /AP3 map to the apiMode and apiEscape pairs (1,0), (1,1) and (0,0).
         EXPECT_EQ(p.app.apiMode, 1);
         EXPECT_EQ(p.app.apiEscape, 0);
     }},
    {"/AP2",
     [](const Parsed& p) {
         EXPECT_EQ(p.app.apiMode, 1);
         EXPECT_EQ(p.app.apiEscape, 1);
     }},
    {"/AP3",
     [](const Parsed& p) {
         EXPECT_EQ(p.app.apiMode, 0);
         EXPECT_EQ(p.app.apiEscape, 0);
     }},
    {"/CC* /GP /Q /U /BC /R",
     [](const Parsed& p) {
         EXPECT_EQ(p.options.commandChar, '*');
         EXPECT_TRUE(p.options.listPortsOnly);
         EXPECT_TRUE(p.options.recursiveDescriptorSearch);
         EXPECT_EQ(p.app.altBaudCommand, 1);
         EXPECT_EQ(p.app.noBaudChange, 1);
         EXPECT_EQ(p.app.programFlagR, 1);
     }},
    {"/CC", [](const Parsed& p) { EXPECT_EQ(p.options.commandChar, 0xFF); }},
    {"/L7",
     [](const Parsed& p) {
         EXPECT_EQ(p.options.serialSettings.dataBits, 8);
         // Exactly one message is expected, and its text and caption must match word for word.
         ASSERT_EQ(p.messages.size(), 1u);
         EXPECT_EQ(p.messages[0].text,
                   "Incorrect setting for /L option (number of bits). Settings value to 8");
         EXPECT_EQ(p.messages[0].caption, "Command line error");
     }},
    {"/L8",
     [](const Parsed& p) {
         EXPECT_EQ(p.options.serialSettings.dataBits, 8);
         EXPECT_EQ(p.messages.size(), 1u);
     }},
    {"/E /O", [](const Parsed& p) { EXPECT_EQ(p.options.serialSettings.parity, kParityOdd); }},
    {"/E", [](const Parsed& p) { EXPECT_EQ(p.options.serialSettings.parity, kParityEven); }},
    {"/ECHOOFF",
     [](const Parsed& p) {
         EXPECT_TRUE(p.options.terminalEchoOff);
         // "/ECHOOFF" turns echo off and also selects even parity; "echooff" without the slash
         // turns echo off but leaves parity unchanged.
         EXPECT_EQ(p.options.serialSettings.parity, kParityEven);
     }},
    {"echooff",
     [](const Parsed& p) {
         EXPECT_TRUE(p.options.terminalEchoOff);
         EXPECT_EQ(p.options.serialSettings.parity, kParityNone);
     }},
    {"/NOHARDWARECHECK /Z /N",
     [](const Parsed& p) {
         EXPECT_EQ(p.app.noHardwareCheck, 1);
         EXPECT_FALSE(p.options.skipFirmwareUpdate);  // /N is not looked at
         EXPECT_TRUE(p.options.forceFirmwareUpdate);
     }},
    {"/Z /N",
     [](const Parsed& p) {
         EXPECT_TRUE(p.options.skipFirmwareUpdate);
         EXPECT_TRUE(p.options.forceFirmwareUpdate);
     }},
    {"/Z /Y",
     [](const Parsed& p) {
         EXPECT_FALSE(p.options.skipFirmwareUpdate);
         EXPECT_FALSE(p.options.forceFirmwareUpdate);
     }},
    {"/I",
     [](const Parsed& p) {
         EXPECT_TRUE(p.options.interactiveProfile);
         EXPECT_FALSE(p.options.unattended);
     }},
    {"/V",
     [](const Parsed& p) {
         EXPECT_TRUE(p.options.showProfileProgress);
         EXPECT_FALSE(p.options.unattended);
     }},
    {"/WCC: /WS/data/Second",
     [](const Parsed& p) {
         // "C:" is expected back with a slash added, while "/data/Second" is expected without one.
         EXPECT_EQ(p.options.firstDescriptorFolder, "C:/");
         EXPECT_EQ(p.options.secondDescriptorFolder, "/data/Second");
     }},
    {"/MVarro900 /DLocal/Update /SRemote/Folder /Xftp.example.org",
     [](const Parsed& p) {
         EXPECT_EQ(p.options.modemTypeName, "Varro900");
         EXPECT_EQ(p.options.updateLocalFolder, "Local/Update");
         EXPECT_EQ(p.options.updateServerFolder, "Remote/Folder");
         EXPECT_EQ(p.app.updateHost, "ftp.example.org");
     }},
    {"--port /dev/ttyUSB3 --baud=19200 --api 2 --guard-before=0x10 --profile=/tmp/A.pro",
     [](const Parsed& p) {
         EXPECT_EQ(p.options.portName, "/dev/ttyUSB3");
         EXPECT_EQ(p.options.serialSettings.baudRate, 19200u);
         EXPECT_EQ(p.app.apiMode, 1);
         EXPECT_EQ(p.app.apiEscape, 1);
         EXPECT_EQ(p.options.guardTimeBefore, 16);
         EXPECT_EQ(p.options.profileFile, "/tmp/A.pro");
     }},
    {"--list-ports --even-parity --odd-parity --no-hardware-check --no-firmware-update",
     [](const Parsed& p) {
         EXPECT_TRUE(p.options.listPortsOnly);
         // The later --odd-parity wins over --even-parity.
         EXPECT_EQ(p.options.serialSettings.parity, kParityOdd);
         EXPECT_EQ(p.app.noHardwareCheck, 1);
         EXPECT_TRUE(p.options.skipFirmwareUpdate);
     }},
    {"--demo --help --version",
     [](const Parsed& p) {
         EXPECT_TRUE(p.result.demo);
         EXPECT_TRUE(p.result.help);
         EXPECT_TRUE(p.result.version);
     }},
};

// Each case is named after its command line.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineCase, ::testing::ValuesIn(kCases), SPrintedCaseName());

// Words splits "/P COM3" into "/P" and "COM3", and "--port=" has an empty value; each case must
// give the same error and leave portName empty.
TEST(CommandLine, ABlankAfterThePortSwitchIsAUsageError) {
    // The value would start with the blank and name another port than the user meant.
    for (const char* line : {"/P COM3", "/P /dev/ttyUSB0", "--port="}) {
        Parsed p = Parse(Words(line));
        EXPECT_EQ(p.result.error,
                  "/P needs a value right after it, without a blank: /P/dev/ttyUSB0 or "
                  "--port=/dev/ttyUSB0")
            << line;
        EXPECT_EQ(p.options.portName, "") << line;
    }
}

TEST(CommandLine, AQuotedValueKeepsItsBlanks) {
    // The blank in the profile path survives because it is inside one argument, and the next
    // switch is still read.
    Parsed p = Parse({"/F/home/ann/my profile.pro", "/BS9600"});
    EXPECT_EQ(p.options.profileFile, "/home/ann/my profile.pro");
    EXPECT_EQ(p.options.serialSettings.baudRate, 9600u);
}

TEST(CommandLine, LongOptionErrorsAreOneLine) {
    const std::vector<std::vector<std::string>> bad = {
        {"--frobnicate"}, {"--port"}, {"--list-ports=yes"}, {"--help=1"}};
    for (const auto& args : bad) {
        Parsed p = Parse(args);
        // Each list holds at least one word, so args[0] names the failing case.
        EXPECT_FALSE(p.result.error.empty()) << args[0];
        EXPECT_EQ(p.result.error.find('\n'), std::string::npos);
    }
    // An unknown option is reported in this exact wording.
    EXPECT_EQ(Parse({"--frobnicate"}).result.error, "unrecognized option '--frobnicate'");
}

TEST(CommandLine, HelpNamesEverySwitchAndItsLongOption) {
    // Each short switch, each long option listed and the "Exit status" section must appear
    // somewhere in the help text.
    const std::string help = CommandLineHelp();
    for (const char* text :
         {"/U",           "/WC",     "/GP",    "/WS",       "/Q",         "/F",  "/I",
          "/V",           "/BS",     "/P",     "/AT",       "/AP",        "/BT", "/CC",
          "/L",           "ECHOOFF", "/E",     "/O",        "/Z",         "/Y",  "/NOHARDWARECHECK",
          "/N",           "/BC",     "/M",     "/D",        "/S",         "/X",  "/R",
          "--list-ports", "--port",  "--help", "--version", "Exit status"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
}

}  // namespace
