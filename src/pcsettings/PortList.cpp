// Port list entries.
#include "pcsettings/PortList.h"

namespace {
constexpr std::size_t kJigLongestName = 27;  // "(" at this index or later gets shortened

bool IsJigBoard(const std::string& name) {
    return name.rfind("Quorvex JIG-U", 0) == 0 || name.rfind("Halden JIG-U", 0) == 0;
}
}  // namespace

std::vector<std::string> BuildPortList(const std::vector<SSerInfo>& ports) {
    std::vector<std::string> list;
    for (const SSerInfo& port : ports) {
        const std::string& name = port.friendlyName;
        if (name.find("(LPT") != std::string::npos)
            continue;
        std::size_t open = name.rfind('(');
        // Only names whose namePart starts with a JIG-U prefix and whose last "(" lies past index
        // 27 are shortened: with "(" at index 40 the entry keeps characters 0 to 26, adds "...",
        // then the text from index 40 on, so the port in the parentheses stays whole.
        if (IsJigBoard(port.namePart) && open != std::string::npos && open > kJigLongestName)
            list.push_back(name.substr(0, kJigLongestName) + "..." + name.substr(open));
        else
            list.push_back(name);
    }
    return list;
}

std::string PortNameFromEntry(const std::string& entry) {
    if (entry == "NONE" || entry.empty())
        return {};
    std::size_t close = entry.rfind(')');
    // "(" is searched for only before the last ")", so "Board (rev 2) (ttyS0)" gives "ttyS0"; with
    // no ")", or no "(" before it, the whole entry is the name.
    std::size_t open = close == std::string::npos ? std::string::npos : entry.rfind('(', close);
    if (open == std::string::npos)
        return entry;
    return entry.substr(open + 1, close - open - 1);
}
