// The "Update Summary": the modems whose descriptors an install added, by name, with their
// versions.
#pragma once

#include <map>
#include <string>

inline constexpr const char* kSummaryHeading =
    "Added configuration and firmware\r\nupdate support for the following "
    "modem(s):\r\n\r\nModem\t\tVersion\r\n----------------------------------\r\n";

class CUpdateSummary {
  public:
    // The first version of a modem makes its line; later ones are appended with ", ".
    void Add(const std::string& name, const std::string& version);
    bool Empty() const { return lines_.empty(); }
    // The heading and every line followed by CR LF; empty when nothing was added.
    std::string Text() const;
    // Shows the text in a box captioned "Update Summary" when there is one; empties the
    // summary in every case. True when something was shown.
    bool Show();
    void Clear() { lines_.clear(); }

  private:
    std::map<std::string, std::string> lines_;
};
