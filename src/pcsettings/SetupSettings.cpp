// Setup.ini reading and writing.
#include "pcsettings/SetupSettings.h"

#include <map>

#include "common/IniFile.h"
#include "common/Text.h"

SSetupSettings LoadSetupSettings(const std::filesystem::path& file, const std::string& section) {
    SSetupSettings settings;
    CIniFile ini;
    // A file that cannot be loaded gives every fallback value and no user ports.
    if (!ini.Load(file))
        return settings;
    // User ports by their keys' numbers, so that the order they were written in is kept.
    if (const CIniFile::Entries* entries = ini.Section(section)) {
        std::map<unsigned long, std::string> ports;
        for (const auto& [key, value] : *entries) {
            // Only keys of "PORT" in any case followed by 1 to 9 digits, with values containing
            // "User ", are taken; nine digits stay below 4294967295, so std::stoul below never
            // meets a number out of range.
            if (key.size() < 5 || !EqualsNoCase(key.substr(0, 4), "PORT") ||
                key.find_first_not_of("0123456789", 4) != std::string::npos || key.size() > 13 ||
                value.find("User ") == std::string::npos)
                continue;
            // The map sorts by number, so "PORT10" comes after "PORT2"; emplace keeps the first of
            // equal numbers, so "PORT1" and "PORT01" give a single port.
            ports.emplace(std::stoul(key.substr(4)), value);
        }
        for (const auto& [number, entry] : ports)
            settings.userPorts.push_back(entry);
    }
    // Without "CurrentPort" the baud and line settings keep their defaults even when the file
    // holds them.
    std::optional<std::string> current = ini.Get(section, "CurrentPort");
    if (!current)
        return settings;
    settings.currentPort = *current;
    // Each Get is passed the struct's default value as its third argument.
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
    // User ports are renumbered from PORT0 in list order, so gaps in the loaded numbering close on
    // saving.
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
