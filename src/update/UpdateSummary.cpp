// Update summary lines and their message box.
#include "update/UpdateSummary.h"

#include "common/Host.h"

void CUpdateSummary::Add(const std::string& name, const std::string& version) {
    // try_emplace builds a line only for a new name: Add("X", "1.0") then Add("X", "1.1") give
    // "X\t\t1.0, 1.1".
    auto [line, added] = lines_.try_emplace(name, name + "\t\t" + version);
    if (!added)
        line->second += ", " + version;
}

std::string CUpdateSummary::Text() const {
    std::string lines;
    // std::map keeps the lines sorted by modem name.
    for (const auto& [name, line] : lines_)
        lines += line + "\r\n";
    return lines.empty() ? lines : kSummaryHeading + lines;
}

bool CUpdateSummary::Show() {
    const std::string text = Text();
    // The text is taken before the lines are cleared, so the box still shows it.
    lines_.clear();
    if (text.empty())
        return false;
    Host().MessageBox(text, "Update Summary", MsgButtons::Ok, MsgIcon::Information);
    return true;
}
