// User port entries: naming, add and delete.
#include "pcsettings/UserComPorts.h"

#include <algorithm>

#include "common/Text.h"

namespace {
constexpr const char* kUserPrefix = "User ";
}  // namespace

// Linux has no "COM<n>" names: a user port is a device name or path. A bare or relative name
// lies below /dev ("ttyUSB3" and "/dev/ttyUSB3" give the same entry, so the duplicate check
// sees them as one); a name with a backend prefix such as "sim:" is kept as typed. Names keep
// their case (device names are case-sensitive). Parentheses are refused because the port name
// is read back from between the entry's last parentheses.
std::string CUserComPorts::EntryForName(const std::string& text) {
    std::string name = Trim(text);
    if (name.empty() || name.find_first_of("()") != std::string::npos)
        return {};
    if (name.front() != '/' && name.find(':') == std::string::npos)
        name = "/dev/" + name;
    return std::string(kUserPrefix) + "(" + name + ")";
}

void CUserComPorts::Fill(const std::vector<std::string>& portList) {
    for (const std::string& entry : portList)
        if (entry.find("User") != std::string::npos)
            entries_.push_back(entry);
}

void CUserComPorts::Refill() {
    items_ = entries_;
    selected_ = -1;
}

UserPortAdd CUserComPorts::Add(const std::string& text) {
    std::string entry = EntryForName(text);
    if (entry.empty())
        return UserPortAdd::Ignored;
    if (std::find(entries_.begin(), entries_.end(), entry) != entries_.end())
        return UserPortAdd::Duplicate;
    entries_.push_back(entry);
    items_.push_back(entry);
    lastAdded_ = entry;
    return UserPortAdd::Added;
}

std::string CUserComPorts::DeleteSelected() {
    lastDeleted_.clear();
    if (!CanDelete())
        return {};
    const auto index = static_cast<std::size_t>(selected_);
    lastDeleted_ = items_[index];
    items_.erase(items_.begin() + selected_);
    auto found = std::find(entries_.begin(), entries_.end(), lastDeleted_);
    if (found != entries_.end())
        entries_.erase(found);
    selected_ = selected_ - 1;  // the entry before the removed one; none after the first
    return lastDeleted_;
}

void CUserComPorts::Select(int index) {
    selected_ = index >= 0 && static_cast<std::size_t>(index) < items_.size() ? index : -1;
}

std::string CUserComPorts::SelectedEntry() const {
    return selected_ < 0 ? std::string() : items_[static_cast<std::size_t>(selected_)];
}

bool CUserComPorts::CanDelete() const {
    return SelectedEntry().rfind(kUserPrefix, 0) == 0;
}
