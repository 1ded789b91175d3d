// Which firmware file an over-the-air update sends to a node: the one beside the descriptor
// of the node's profile, or of the modem type chosen in the Modem Configuration tab.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct SOtaFirmware {
    std::filesystem::path path;  // empty when there is none
    bool enciphered = false;     // an ".ehx" file
};

// The descriptor's name with ".mxi" replaced by ".hex", else by ".ehx" (names compared
// without regard to case); nothing found gives an empty path.
SOtaFirmware OtaFirmwareFile(const std::filesystem::path& descriptor);

// The descriptor file name a profile belongs to (its first line); nothing when the file
// cannot be read or has no complete first line.
std::optional<std::string> ProfileDescriptorName(const std::filesystem::path& profile);

// The firmware file of a node: with a profile, the one of the first descriptor whose path
// holds the profile's descriptor name (without regard to case); without, the one of the
// modem type chosen in the tab (its descriptor, if any).
SOtaFirmware OtaFirmwareForNode(const std::filesystem::path& profile,
                                const std::optional<std::filesystem::path>& chosenDescriptor,
                                const std::vector<std::filesystem::path>& descriptors);
