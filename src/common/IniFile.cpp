// Reading and writing of section/key files.
#include "common/IniFile.h"

#include <fstream>
#include <sstream>

#include "common/AtomicFile.h"
#include "common/Text.h"

// The object is cleared first, so a failed open leaves it empty rather than holding the previous
// file. The whole file is then read into memory and handed to Parse.
bool CIniFile::Load(const std::filesystem::path& path) {
    sections_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    Parse(text.str());
    return true;
}

void CIniFile::Parse(const std::string& text) {
    sections_.clear();
    Entries* current = nullptr;  // lines before the first section belong to none
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The last line may lack a newline; pos then passes the end of the text and the loop
        // stops.
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Trailing CR, spaces and tabs are stripped, so CR LF and LF files parse alike and every
        // value loses its trailing blanks.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::string trimmed = TrimLeft(line);
        // Blank lines and lines starting with ';' are skipped. A ';' later in a line stays part of
        // the value.
        if (trimmed.empty() || trimmed[0] == ';')
            continue;
        if (trimmed[0] == '[') {
            std::size_t close = trimmed.find(']');
            // A header without ']' ends the current section, so the keys after it are dropped
            // until the next valid header.
            if (close == std::string::npos) {
                current = nullptr;
                continue;
            }
            std::string name = Trim(trimmed.substr(1, close - 1));
            current = nullptr;
            // A repeated header, in any case, reopens the earlier section instead of adding a
            // second one. The stored name keeps the spelling that was seen first.
            for (auto& [sectionName, entries] : sections_)
                if (EqualsNoCase(sectionName, name))
                    current = &entries;
            if (!current)
                current = &sections_.emplace_back(name, Entries{}).second;
            continue;
        }
        std::size_t eq = trimmed.find('=');
        // Lines without '=' or outside any section are ignored. The key is everything before the
        // first '=', so "a=b=c" gives key "a" and value "b=c".
        if (!current || eq == std::string::npos)
            continue;
        std::string key = Trim(trimmed.substr(0, eq));
        if (key.empty())
            continue;
        // The value keeps its leading blanks: " Xon / Xoff" is a value of its own.
        std::string value = trimmed.substr(eq + 1);
        bool replaced = false;
        // A duplicate key overwrites the earlier value in place, keeping that entry's position and
        // key spelling.
        for (auto& [k, v] : *current)
            if (EqualsNoCase(k, key)) {
                v = value;
                replaced = true;
            }
        if (!replaced)
            current->emplace_back(key, value);
    }
}

const CIniFile::Entries* CIniFile::Section(const std::string& section) const {
    for (const auto& [name, entries] : sections_)
        if (EqualsNoCase(name, section))
            return &entries;
    return nullptr;
}

std::optional<std::string> CIniFile::Get(const std::string& section, const std::string& key) const {
    if (const Entries* entries = Section(section))
        for (const auto& [k, v] : *entries)
            if (EqualsNoCase(k, key))
                return v;
    return std::nullopt;
}

std::string CIniFile::Get(const std::string& section, const std::string& key,
                          const std::string& fallback) const {
    return Get(section, key).value_or(fallback);
}

void CIniFile::SetSection(const std::string& section, Entries entries) {
    for (auto& [name, existing] : sections_)
        if (EqualsNoCase(name, section)) {
            existing = std::move(entries);
            return;
        }
    // A new section goes at the end, so sections are written in the order they were first seen.
    sections_.emplace_back(section, std::move(entries));
}

// Lines always end in CR LF, and the comments and blank lines that Parse skipped are not written
// back.
std::string CIniFile::ToText() const {
    std::string text;
    for (const auto& [name, entries] : sections_) {
        text += "[" + name + "]\r\n";
        for (const auto& [k, v] : entries)
            text += k + "=" + v + "\r\n";
    }
    return text;
}

std::error_code CIniFile::Save(const std::filesystem::path& path) const {
    return WriteFileAtomically(path, ToText());
}
