// Plain text settings files made of "[section]" lines and "key=value" lines.
// Reading tolerates any damage (garbage lines, binary bytes, no section); writing
// rewrites the whole file through a temporary file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

class CIniFile {
  public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // Reads a file; false when it cannot be read (the object is then empty).
    bool Load(const std::filesystem::path& path);
    void Parse(const std::string& text);

    // Section and key names compare without regard to case.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    std::string Get(const std::string& section, const std::string& key,
                    const std::string& fallback) const;
    const Entries* Section(const std::string& section) const;

    // Replaces the section's entries (appends the section when new).
    void SetSection(const std::string& section, Entries entries);

    std::string ToText() const;
    std::error_code Save(const std::filesystem::path& path) const;

  private:
    std::vector<std::pair<std::string, Entries>> sections_;
};
