// Configuration run: PC settings from Setup.ini and the command line, the Modem Configuration
// logic without a window, the profile, the write, the return-code file.
#include "app/ConfigurationRun.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>

#include "app/ExitStatus.h"
#include "app/StartupFolders.h"
#include "app/TesmarApp.h"
#include "app/TesmarLogic.h"
#include "common/Output.h"
#include "common/Text.h"
#include "config/AdvancedConfigure.h"
#include "pcsettings/ComPortSetup.h"
#include "pcsettings/SetupSettings.h"
#include "serial/PortEnumerator.h"
#include "update/ArchiveRestoreHook.h"

namespace {

// Why a profile could not be read, for the line that names it.
std::string WhyProfileUnreadable(const std::filesystem::path& path) {
    // The checks run from the path to the content: a failed status gives the system's message,
    // anything but a regular file gives "not a file", a file that will not open gives errno's
    // message, and a file that opens is taken to lack a complete line.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error)
        return error.message();
    if (!std::filesystem::is_regular_file(status))
        return "not a file";
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::error_code(errno, std::generic_category()).message();
    return "it holds no complete line";
}

}  // namespace

std::uint32_t RunConfiguration(const std::filesystem::path& home, const StartupOptions& options,
                               const std::vector<std::string>& extraPorts,
                               const ProfileWindowRunner& profileWindow, COutput& report,
                               SRunRecord* record) {
    // Taken before any set-up, so durationMs covers the reading of the PC settings, the write and
    // the profile window.
    const auto started = std::chrono::steady_clock::now();
    SRunRecord run;
    run.time = IsoTimeNow();
    CTesmarApp& app = TheApp();
    // The port list is the machine's ports followed by extraPorts (the demo modems), and the PC
    // settings come from the setup file in the home folder.
    CComPortSetup pcSettings(CComPortSetup::SystemPortListWith(extraPorts), home / kSetupFileName);
    pcSettings.Start();
    CTesmarLogic logic(pcSettings, app);
    logic.Start();
    CRadio& radio = logic.Radio();

    // The command line's port, serial settings and command-mode timing win over the PC
    // settings; a baud rate of 0 and the "keep" timing values leave those in force.
    if (!options.portName.empty())
        radio.SetPortName(options.portName);
    // Only the baud rate has a "keep" value; flow control, data bits, parity and stop bits always
    // come from the command line's settings.
    SPortSettings settings = radio.PortSettings();
    const SPortSettings& given = options.serialSettings;
    if (given.baudRate != 0)
        settings.baudRate = given.baudRate;
    settings.ctsOutFlow = given.ctsOutFlow;
    settings.xonXoffOut = given.xonXoffOut;
    settings.xonXoffIn = given.xonXoffIn;
    settings.dataBits = given.dataBits;
    settings.parity = given.parity;
    settings.stopBits = given.stopBits;
    radio.SetPortSettings(settings);
    const SCommandTiming timing = pcSettings.GetCommandTiming();
    // Each value is checked on its own: with only guardTimeAfter left at kKeepGuardTime, the after
    // time comes from Setup.ini while the before time and command character come from the command
    // line.
    radio.SetGuardTimes(
        options.guardTimeAfter != kKeepGuardTime ? options.guardTimeAfter : timing.guardTimeAfter,
        options.guardTimeBefore != kKeepGuardTime ? options.guardTimeBefore
                                                  : timing.guardTimeBefore,
        options.commandChar != kKeepCommandChar ? options.commandChar
                                                : static_cast<std::uint8_t>(timing.commandChar));

    CAdvancedConfigure tab(radio, nullptr);
    tab.SetFolders(StartupDescriptorFolders(home, options));
    ConnectArchiveRestore(tab.Selection(), home);
    tab.InitTab();
    tab.SetPromptsSuppressed(options.unattended);
    tab.SetIdentityWanted(true);
    // The programmer's reasons reach the person at the line, one line each.
    tab.SetLogReport([&report](const std::string& text) {
        for (const std::string& line : SplitLines(text))
            report.Append("korvane: " + line + "\n", 0);
    });
    tab.SetFirmwareUpdatesDisabled(options.skipFirmwareUpdate);
    tab.Selection().SetAlwaysUpdateFirmware(options.forceFirmwareUpdate);

    std::uint32_t returnCode = 0;
    bool loaded = true;
    // ReadProfile is skipped when no profile is named, so loaded stays true and the descriptor
    // chosen by modem type, or the tab's selection, is written. A failed read gives 0x20, which
    // leaves the process as exit status 32.
    if (!options.profileFile.empty() && tab.ReadProfile(options.profileFile) != 0) {
        returnCode = kReturnProfileNotLoaded;
        loaded = false;
        report.Append("korvane: Error reading profile " + options.profileFile + ": " +
                          WhyProfileUnreadable(options.profileFile) + "\r\n",
                      0);
    }
    if (loaded) {
        if (!options.modemTypeName.empty())
            tab.Selection().SelectDescriptorByFileName(options.modemTypeName);
        // Without a runner, /I and /V fall back to the unattended write. The title is the port
        // name for a progress run and the profile's file name otherwise; autoStart is set only
        // when /I is not given.
        if ((options.interactiveProfile || options.showProfileProgress) && profileWindow) {
            const std::string name = std::filesystem::path(options.profileFile).filename().string();
            profileWindow(tab, options.showProfileProgress ? radio.PortName() : name,
                          !options.interactiveProfile);
            returnCode = static_cast<std::uint32_t>(tab.ErrorCode());
        } else {
            returnCode = static_cast<std::uint32_t>(tab.WriteUnattended());
        }
    }
    // Set for every outcome, including a profile that did not load.
    app.returnCode = returnCode;
    if (loaded && !tab.Help().Text().empty())
        report.Append(tab.Help().Text() + "\r\n", 0);
    // The return-code file is written even when the profile did not load. A failed write is only
    // reported and leaves the return code unchanged.
    if (const std::error_code error = WriteReturnCodeFile(home, radio.PortName(), returnCode))
        report.Append("korvane: the return-code file cannot be written: " + error.message() + "\n",
                      0);

    run.port = radio.PortName();
    run.stableName = StableNameOf(run.port);
    // The modem type is recorded only after a profile loads, but the identity fields are copied in
    // every case.
    if (loaded)
        run.modemType = tab.Model().Header().modemType;
    const CAdvancedConfigure::SModemIdentity& identity = tab.Identity();
    run.versionBefore = identity.versionBefore;
    run.versionAfter = identity.versionAfter;
    run.serialNumber = identity.serialHigh + identity.serialLow;
    run.profile = options.profileFile;
    const std::vector<std::string> lines = SplitLines(tab.Help().Text());
    // With a help text of "Connecting\nDone" the verdict is "Done"; an empty help text gives an
    // empty verdict.
    run.verdict = !loaded         ? "Error reading profile " + options.profileFile
                  : lines.empty() ? std::string()
                                  : lines.back();
    run.returnCode = returnCode;
    run.durationMs =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count());
    // A failure to append to results.csv is reported but does not change the return code.
    if (const std::error_code error =
            AppendResultsLine(home / kResultsFileName, ResultsCsvLine(run)))
        report.Append(std::string("korvane: ") + kResultsFileName +
                          " cannot be written: " + error.message() + "\n",
                      0);
    // The record is handed back only when the caller passes a non-null pointer.
    if (record)
        *record = run;
    return returnCode;
}
