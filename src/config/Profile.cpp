// Profiles: the descriptor a configuration belongs to and its values, saved to and read
// from ".pro" files.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/AtomicFile.h"
#include "common/Host.h"
#include "common/Text.h"
#include "config/AdvancedConfigure.h"
#include "config/ConfigView.h"

namespace fs = std::filesystem;

std::error_code CAdvancedConfigure::SaveProfile(const fs::path& path) {
    const DescriptorHeader& header = model_.Header();
    const std::optional<fs::path> descriptor = selection_.Catalogue().SelectedPath();
    // Six header lines come first: descriptor file name (empty when none is selected), programming
    // option, non-AT flag, type number with suffix, firmware version and non-AT block size,
    // numbers in hexadecimal.
    std::string text = (descriptor ? descriptor->filename().string() : std::string()) + "\r\n";
    text += Format("%X\r\n", header.programmingOption);
    text += Format("%X\r\n", header.nonAtFlag);
    text += header.typeNumber + header.typeSuffix + "\r\n";
    text += header.firmwareVersion + "\r\n";
    text += Format("%X\r\n", header.nonAtBlockSize);
    for (const ModemParameter& p : model_.Parameters()) {
        // Hidden records have a command, spec "E" and a value, so they pass this test and survive
        // a save and reload.
        if (p.command.empty() || p.valueSpec == "N" || p.currentValue.empty())
            continue;
        // Non-AT values are keyed by hexadecimal offset and size, e.g. offset 16, size 2, value
        // "1F4" gives "[B]10:2=1F4"; "D" marks a custom default.
        if (p.IsNonAt())
            text += Format("[B]%X:%X=%s\r\n", p.offset, p.byteCount, p.currentValue.c_str());
        else
            text += "[" + std::string(p.customDefault ? "D" : "A") + "]" + p.command + "=" +
                    p.currentValue + "\r\n";
    }
    // Edits are forgotten only after a successful write, so a failed save keeps them.
    const std::error_code error = WriteFileAtomically(path, text);
    if (!error)
        editor_.ForgetEdits();
    return error;
}

int CAdvancedConfigure::ReadProfile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    if (file)
        content << file.rdbuf();
    const std::string bytes = content.str();

    // Lines end at a line feed; carriage returns are dropped. A last line without its line
    // feed is incomplete and not taken.
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A file that cannot be opened, is empty or has no complete line is unreadable: nothing is
    // loaded and 1 is returned.
    if (!file || lines.empty()) {
        // Only a shown tab asks; a run without the window names the file in its own words.
        if (view_)
            Host().MessageBox("Error reading profile", "Error", MsgButtons::Ok, MsgIcon::Error);
        return 1;
    }
    editor_.ForgetEdits();
    // The first line picks the descriptor by file-name fragment, loaded before values are applied
    // so they land on its records; its result is not checked.
    selection_.SelectDescriptorByFileName(lines[0]);

    std::vector<ModemParameter>& parameters = model_.Parameters();
    // Marked as changed; only records with an item are coloured, so hidden records get none.
    auto take = [&](std::size_t index, const std::string& value) {
        parameters[index].currentValue = value;
        parameters[index].valueState = kValueChanged;
        if (parameters[index].treeItem != kNoTreeItem)
            model_.SetColour(index, kColourOlive);
    };
    // Values start after the six header lines; a line lacking "[", a later "]" or a later "=" is
    // skipped.
    for (std::size_t n = 6; n < lines.size(); ++n) {
        const std::string& text = lines[n];
        const std::size_t open = text.find('[');
        if (open == std::string::npos || open + 1 >= text.size())
            continue;
        const char kind = text[open + 1];
        const std::size_t close = text.find(']', open + 1);
        if (close == std::string::npos)
            continue;
        const std::size_t equals = text.find('=', close);
        if (equals == std::string::npos)
            continue;
        const std::string name = text.substr(close + 1, equals - close - 1);
        const std::string value = text.substr(equals + 1);

        // Any letter other than A or D is read as a non-AT line whose key up to ":" is a
        // hexadecimal offset, e.g. "10:2" gives offset 16; the first "::" record at that offset
        // takes the value.
        if (kind != 'A' && kind != 'D') {
            const unsigned long offset =
                std::strtoul(name.substr(0, name.find(':')).c_str(), nullptr, 16);
            for (std::size_t i = 0; i < parameters.size(); ++i)
                if (parameters[i].IsNonAt() && parameters[i].offset == offset) {
                    take(i, value);
                    break;
                }
            continue;
        }
        bool matched = false;
        // Only the first record with that command takes the value.
        for (std::size_t i = 0; i < parameters.size() && !matched; ++i)
            if (parameters[i].command == name) {
                take(i, value);
                parameters[i].customDefault = kind == 'D';
                matched = true;
            }
        if (!matched) {
            // A command the loaded descriptor lacks: kept out of sight, written all the same.
            ModemParameter hidden;
            hidden.command = name;
            hidden.currentValue = value;
            hidden.customDefault = kind == 'D';
            hidden.valueSpec = "E";
            hidden.valueState = kValueChanged;
            parameters.push_back(hidden);
        }
    }
    // Relabelling rebuilds the write list, so the loaded values, hidden ones included, are ready
    // to write.
    model_.RefreshLabels(false);
    if (view_)
        view_->WriteEnabled(true);
    return 0;
}
