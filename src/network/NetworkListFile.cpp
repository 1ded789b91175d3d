// Reading and writing network list files.
#include "network/NetworkListFile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/AtomicFile.h"
#include "common/IniFile.h"
#include "common/Text.h"

namespace {

// Splits on '\n' and drops one '\r' before it, so CRLF and LF files read alike; a last line
// without a newline is kept, but a trailing newline adds no empty line: "a\r\nb" and "a\nb\n" both
// give {"a","b"}.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// A line is a header when, trimmed, it starts with '[' and has a ']' somewhere; text after the ']'
// is allowed.
bool IsSection(const std::string& line) {
    const std::string t = Trim(line);
    return t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos;
}

// The name is the trimmed text between '[' and the first ']': "[ 0 ] x" gives "0".
std::string SectionName(const std::string& line) {
    const std::string t = Trim(line);
    return Trim(t.substr(1, t.find(']') - 1));
}

// Compares the trimmed text before the first '=' with the key, ignoring case, so " ni =x" matches
// "NI".
bool IsKey(const std::string& line, const std::string& key) {
    const std::size_t eq = line.find('=');
    return eq != std::string::npos && EqualsNoCase(Trim(line.substr(0, eq)), key);
}

// Only the first section with the name, ignoring case, is used.
void SetKey(std::vector<std::string>& lines, const std::string& section, const std::string& key,
            const std::string& value) {
    std::size_t start = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (IsSection(lines[i]) && EqualsNoCase(SectionName(lines[i]), section)) {
            start = i;
            break;
        }
    // start is the old size here, so after the append it indexes the new header.
    if (start == lines.size()) {
        lines.push_back("[" + section + "]");
        lines.push_back("");
    }
    std::size_t end = start + 1;
    while (end < lines.size() && !IsSection(lines[end]))
        ++end;
    for (std::size_t i = start + 1; i < end; ++i)
        if (IsKey(lines[i], key)) {
            // The line is rewritten whole, with the key spelled as passed and its old spacing
            // dropped.
            lines[i] = key + "=" + value;
            return;
        }
    // After the section's last line that is not blank.
    std::size_t at = end;
    // With ["[0]","MY=1","","[1]"] and NI, end is 3, at backs up over the blank to 2, and NI=x
    // goes before the blank, which keeps separating the sections.
    while (at > start + 1 && Trim(lines[at - 1]).empty())
        --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + value);
}

// Reads the key as hex and keeps only the bits in max: "1FFFF" with max 0xFFFF gives 0xFFFF; a
// missing key or non-hex text gives 0.
std::uint32_t Hex(const CIniFile& file, const std::string& section, const char* key,
                  std::uint32_t max) {
    const std::optional<std::string> text = file.Get(section, key);
    if (!text)
        return 0;
    const unsigned long long v = std::strtoull(Trim(*text).c_str(), nullptr, 16);
    return static_cast<std::uint32_t>(v & max);
}

}  // namespace

std::string UpdateNetworkListText(const std::string& text, const std::vector<MeshNode>& nodes) {
    std::vector<std::string> lines = SplitLines(text);
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const MeshNode& node = nodes[n];
        // Sections are named by the node's decimal position; values are written as uppercase hex.
        const std::string section = Format("%zu", n);
        SetKey(lines, section, "MY", Format("%X", node.networkAddress));
        // Without address text, SH and SL stay as the file has them.
        if (!node.addressText.empty()) {
            SetKey(lines, section, "SH", Format("%X", node.serialHigh));
            SetKey(lines, section, "SL", Format("%X", node.serialLow));
        }
        // An identifier is one line of the file whatever it holds.
        std::string identifier = node.nodeIdentifier;
        std::replace_if(
            identifier.begin(), identifier.end(), [](char c) { return c == '\r' || c == '\n'; },
            ' ');
        SetKey(lines, section, "NI", identifier);
        SetKey(lines, section, "MP", Format("%X", node.parentAddress));
        SetKey(lines, section, "devicetype", Format("%X", node.deviceType));
        SetKey(lines, section, "status", Format("%X", node.status));
        SetKey(lines, section, "profile", Format("%X", node.profileId));
        SetKey(lines, section, "manufacturer", Format("%X", node.manufacturerId));
    }
    // Every line, old ones included, ends with "\r\n" on output.
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

std::vector<MeshNode> ParseNetworkList(const std::string& text) {
    CIniFile file;
    file.Parse(text);
    std::vector<MeshNode> nodes;
    for (std::size_t n = 0;; ++n) {
        const std::string section = Format("%zu", n);
        // A section holding neither key ends the list even when later sections exist.
        if (!file.Get(section, "SH") && !file.Get(section, "NI"))
            break;
        MeshNode node;
        node.networkAddress = static_cast<std::uint16_t>(Hex(file, section, "MY", 0xFFFF));
        node.serialHigh = Hex(file, section, "SH", 0xFFFFFFFF);
        node.serialLow = Hex(file, section, "SL", 0xFFFFFFFF);
        node.nodeIdentifier = file.Get(section, "NI", "");
        node.parentAddress = static_cast<std::uint16_t>(Hex(file, section, "MP", 0xFFFF));
        node.deviceType = static_cast<std::uint8_t>(Hex(file, section, "devicetype", 0xFF));
        node.status = static_cast<std::uint8_t>(Hex(file, section, "status", 0xFF));
        node.profileId = static_cast<std::uint16_t>(Hex(file, section, "profile", 0xFFFF));
        node.manufacturerId =
            static_cast<std::uint16_t>(Hex(file, section, "manufacturer", 0xFFFF));
        // Through the node record, as if the node had answered a discovery.
        std::optional<MeshNode> rebuilt = ParseNodeRecord(BuildNodeRecord(node), false);
        // A node whose record does not parse back is dropped, and reading goes on with the next
        // section.
        if (rebuilt)
            nodes.push_back(std::move(*rebuilt));
    }
    return nodes;
}

std::error_code SaveNetworkList(const std::filesystem::path& path,
                                const std::vector<MeshNode>& nodes) {
    std::string text;
    // A file that cannot be opened counts as empty, so only the nodes' sections are written.
    if (std::ifstream in{path, std::ios::binary}) {
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    return WriteFileAtomically(path, UpdateNetworkListText(text, nodes));
}

std::vector<MeshNode> LoadNetworkList(const std::filesystem::path& path) {
    std::ifstream in{path, std::ios::binary};
    // An unreadable file and one with no nodes both give an empty list.
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    return ParseNetworkList(content.str());
}
