// Picks the reader for a firmware file: by the extension after the path's first full stop,
// else by the file's first character.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "firmware/FirmwareFile.h"

enum class FirmwareFormat { IntelHex, SRecord, Binary };

// The reader a path and the file's first byte (decoded when scrambled) call for; none for
// an unknown first byte. The extension is everything after the first "." of the file name
// (".ebl" and ".ebin" are binary images, whatever they start with).
std::optional<FirmwareFormat> ChooseFirmwareFormat(std::string_view path, int firstByte);

std::unique_ptr<CFirmwareFile> MakeFirmwareReader(FirmwareFormat format);

// Whether the file can be opened for reading.
bool CanReadFile(const std::filesystem::path& path);

// The opened reader, or none when the file cannot be read or its kind is unknown.
std::unique_ptr<CFirmwareFile> OpenFirmwareFile(const std::filesystem::path& path, bool scrambled);
