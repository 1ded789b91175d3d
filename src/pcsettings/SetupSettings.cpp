// Setup.ini reading and writing.
#include "pcsettings/SetupSettings.h"

#include "common/IniFile.h"

SSetupSettings LoadSetupSettings(const std::filesystem::path& file, const std::string& section) {
    SSetupSettings settings;
    CIniFile ini;
    if (!ini.Load(file))
        return settings;
    std::optional<std::string> current = ini.Get(section, "CurrentPort");
    if (!current)
        return settings;
    settings.currentPort = *current;
    settings.baud = ini.Get(section, "Baud", settings.baud);
    settings.flowControl = ini.Get(section, "FlowCnt", settings.flowControl);
    settings.dataBits = ini.Get(section, "DataBits", settings.dataBits);
    settings.parity = ini.Get(section, "Parity", settings.parity);
    settings.stopBits = ini.Get(section, "StopBits", settings.stopBits);
    return settings;
}

std::error_code SaveSetupSettings(const std::filesystem::path& file, const SSetupSettings& settings,
                                  const std::string& section) {
    CIniFile::Entries entries;
    for (std::size_t i = 0; i < settings.userPorts.size(); ++i)
        entries.emplace_back("PORT" + std::to_string(i), settings.userPorts[i]);
    entries.emplace_back("CurrentPort", settings.currentPort);
    entries.emplace_back("Baud", settings.baud);
    entries.emplace_back("FlowCnt", settings.flowControl);
    entries.emplace_back("DataBits", settings.dataBits);
    entries.emplace_back("Parity", settings.parity);
    entries.emplace_back("StopBits", settings.stopBits);
    CIniFile ini;
    ini.SetSection(section, std::move(entries));
    return ini.Save(file);
}
