// The "OEM" command's logic: finds the firmware file of the selected descriptor, has the
// flash programmer write its ".oem" script into the "OEM" folder and composes the help
// pane's text. The tab shows the text and handles its controls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "firmware/ChecksumPatch.h"
#include "firmware/FlashProgram.h"

struct SOemRequest {
    std::filesystem::path descriptorPath;  // the selected ".mxi" file
    std::string displayName;               // the modem type name
    std::string hardwareLevel;             // type number and type suffix
    std::string firmwareVersion;
    std::uint16_t programmingOption = 0;  // the page size
    ChecksumPatch checksum;
    std::filesystem::path baseFolder;  // where the "OEM" folder goes (the home folder)
    std::string previousHelpText;
};

struct SOemResult {
    int code = 0;      // 0, 48 without a firmware file, else the programmer's result
    std::string text;  // the help pane's new text
    std::filesystem::path outputPath;
};

inline constexpr int kOemNoFirmwareFile = 48;

// errorText turns a code into the tab's error text.
SOemResult CreateOemFirmwareFile(FlashProgram& flash, const SOemRequest& request,
                                 const std::function<std::string(int)>& errorText);
