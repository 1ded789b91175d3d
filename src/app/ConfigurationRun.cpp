// Configuration run: PC settings from Setup.ini and the command line, the Modem Configuration
// logic without a window, the profile, the write, the return-code file.
#include "app/ConfigurationRun.h"

#include "app/ExitStatus.h"
#include "app/TesmarApp.h"
#include "app/TesmarLogic.h"
#include "common/Output.h"
#include "config/AdvancedConfigure.h"
#include "pcsettings/ComPortSetup.h"
#include "pcsettings/SetupSettings.h"
#include "update/ArchiveRestoreHook.h"

std::uint32_t RunConfiguration(const std::filesystem::path& home, const StartupOptions& options,
                               const std::vector<std::string>& extraPorts,
                               const ProfileWindowRunner& profileWindow, COutput& report) {
    CTesmarApp& app = TheApp();
    CComPortSetup pcSettings(CComPortSetup::SystemPortListWith(extraPorts), home / kSetupFileName);
    pcSettings.Start();
    CTesmarLogic logic(pcSettings, app);
    logic.Start();
    CRadio& radio = logic.Radio();

    // The command line's port, serial settings and command-mode timing win over the PC
    // settings; a baud rate of 0 and the "keep" timing values leave those in force.
    if (!options.portName.empty())
        radio.SetPortName(options.portName);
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
    radio.SetGuardTimes(
        options.guardTimeAfter != kKeepGuardTime ? options.guardTimeAfter : timing.guardTimeAfter,
        options.guardTimeBefore != kKeepGuardTime ? options.guardTimeBefore
                                                  : timing.guardTimeBefore,
        options.commandChar != kKeepCommandChar ? options.commandChar
                                                : static_cast<std::uint8_t>(timing.commandChar));

    CAdvancedConfigure tab(radio, nullptr);
    tab.SetFolders(SDescriptorFolders{home, options.firstDescriptorFolder,
                                      options.secondDescriptorFolder,
                                      options.recursiveDescriptorSearch});
    ConnectArchiveRestore(tab.Selection(), home);
    tab.InitTab();
    tab.SetPromptsSuppressed(options.unattended);
    tab.SetFirmwareUpdatesDisabled(options.skipFirmwareUpdate);
    tab.Selection().SetAlwaysUpdateFirmware(options.forceFirmwareUpdate);

    std::uint32_t returnCode = 0;
    bool loaded = true;
    if (!options.profileFile.empty() && tab.ReadProfile(options.profileFile) != 0) {
        returnCode = kReturnProfileNotLoaded;
        loaded = false;
    }
    if (loaded) {
        if (!options.modemTypeName.empty())
            tab.Selection().SelectDescriptorByFileName(options.modemTypeName);
        if ((options.interactiveProfile || options.showProfileProgress) && profileWindow) {
            const std::string name = std::filesystem::path(options.profileFile).filename().string();
            profileWindow(tab, options.showProfileProgress ? radio.PortName() : name,
                          !options.interactiveProfile);
            returnCode = static_cast<std::uint32_t>(tab.ErrorCode());
        } else {
            returnCode = static_cast<std::uint32_t>(tab.WriteUnattended());
        }
    }
    app.returnCode = returnCode;
    if (loaded && !tab.Help().Text().empty())
        report.Append(tab.Help().Text() + "\r\n", 0);
    WriteReturnCodeFile(home, radio.PortName(), returnCode);
    return returnCode;
}
