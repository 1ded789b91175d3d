// The registry stand-in over a section/key file: strings as "sz:TEXT", numbers as "dword:HEX".
#include "ethernet/RegistryStore.h"

#include <charconv>

#include "common/Text.h"

namespace {
constexpr std::string_view kString = "sz:";
constexpr std::string_view kDword = "dword:";
}  // namespace

void CRegistryStore::Reload() {
    // A file that cannot be loaded acts as an empty registry, so later writes build it from
    // nothing.
    if (!file_.Load(path_))
        file_ = CIniFile{};
}

std::error_code CRegistryStore::Save() const {
    return file_.Save(path_);
}

bool CRegistryStore::KeyExists(const std::string& key) const {
    return file_.Section(key) != nullptr;
}

void CRegistryStore::CreateKey(const std::string& key) {
    // An existing key keeps its values; only a missing section is added empty.
    if (!KeyExists(key))
        file_.SetSection(key, {});
}

std::optional<std::string> CRegistryStore::Raw(const std::string& key,
                                               const std::string& name) const {
    return file_.Get(key, name);
}

void CRegistryStore::SetRaw(const std::string& key, const std::string& name,
                            const std::string& raw) {
    const CIniFile::Entries* old = file_.Section(key);
    // The section is copied, changed and written back as a whole. Every name that matches without
    // regard to case is replaced, duplicates included; otherwise the value is appended at the end.
    CIniFile::Entries entries = old ? *old : CIniFile::Entries{};
    bool replaced = false;
    for (auto& [k, v] : entries)
        if (EqualsNoCase(k, name)) {
            v = raw;
            replaced = true;
        }
    if (!replaced)
        entries.emplace_back(name, raw);
    file_.SetSection(key, std::move(entries));
}

std::optional<std::string> CRegistryStore::GetString(const std::string& key,
                                                     const std::string& name) const {
    std::optional<std::string> raw = Raw(key, name);
    // The type prefix is checked, so a dword value read as a string gives nullopt, just like a
    // missing value.
    if (!raw || raw->rfind(kString, 0) != 0)
        return std::nullopt;
    return raw->substr(kString.size());
}

std::optional<std::uint32_t> CRegistryStore::GetDword(const std::string& key,
                                                      const std::string& name) const {
    std::optional<std::string> raw = Raw(key, name);
    if (!raw || raw->rfind(kDword, 0) != 0)
        return std::nullopt;
    const char* begin = raw->data() + kDword.size();
    const char* end = raw->data() + raw->size();
    std::uint32_t value = 0;
    auto [stop, ec] = std::from_chars(begin, end, value, 16);
    // Empty digits, trailing characters or a value above 32 bits are rejected: "dword:0000000C"
    // gives 12, "dword:" and "dword:1G" give nullopt.
    if (ec != std::errc{} || stop != end || begin == end)
        return std::nullopt;
    return value;
}

void CRegistryStore::SetString(const std::string& key, const std::string& name,
                               const std::string& value) {
    SetRaw(key, name, std::string(kString) + value);
}

void CRegistryStore::SetDword(const std::string& key, const std::string& name,
                              std::uint32_t value) {
    // Numbers are written as eight uppercase hex digits, e.g. 3 as "dword:00000003".
    SetRaw(key, name, std::string(kDword) + Format("%08X", value));
}

void CRegistryStore::DeleteValue(const std::string& key, const std::string& name) {
    const CIniFile::Entries* old = file_.Section(key);
    // Deleting from a missing key does nothing and does not create the key.
    if (!old)
        return;
    CIniFile::Entries entries = *old;
    std::erase_if(entries, [&](const auto& e) { return EqualsNoCase(e.first, name); });
    file_.SetSection(key, std::move(entries));
}

std::vector<std::string> CRegistryStore::ValueNames(const std::string& key) const {
    std::vector<std::string> names;
    // Names come back in file order; a missing key gives an empty list.
    if (const CIniFile::Entries* entries = file_.Section(key))
        for (const auto& [k, v] : *entries)
            names.push_back(k);
    return names;
}
