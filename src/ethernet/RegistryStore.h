// A file-backed stand-in for the system registry: keys (sections named by their path) holding
// string and 32-bit values. Reading keeps whatever it can of a damaged file; saving writes the
// whole file through a temporary file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/IniFile.h"

class CRegistryStore {
  public:
    explicit CRegistryStore(std::filesystem::path path) : path_(std::move(path)) {}

    // Reads the file again; a missing file is an empty store.
    void Reload();
    std::error_code Save() const;
    const std::filesystem::path& Path() const { return path_; }

    bool KeyExists(const std::string& key) const;
    void CreateKey(const std::string& key);
    // A value of the other type, or one that does not parse, reads as absent.
    std::optional<std::string> GetString(const std::string& key, const std::string& name) const;
    std::optional<std::uint32_t> GetDword(const std::string& key, const std::string& name) const;
    void SetString(const std::string& key, const std::string& name, const std::string& value);
    void SetDword(const std::string& key, const std::string& name, std::uint32_t value);
    void DeleteValue(const std::string& key, const std::string& name);
    std::vector<std::string> ValueNames(const std::string& key) const;

  private:
    std::optional<std::string> Raw(const std::string& key, const std::string& name) const;
    void SetRaw(const std::string& key, const std::string& name, const std::string& raw);

    std::filesystem::path path_;
    CIniFile file_;
};
