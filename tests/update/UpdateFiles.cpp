// Update test files.
#include "update/UpdateFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/RunProcess.h"

namespace fs = std::filesystem;

namespace {

// The text is wrapped in shell single quotes, and each quote inside becomes '\'' (close, escaped
// quote, reopen). For example, it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Parent folders are created first; binary mode keeps the bytes as given.
void Write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

std::string DescriptorText(const std::string& displayName, const std::string& typeNumber,
                           const std::string& version) {
    // For example, ("VARRO 2.4 PRO", "24", "10A5") gives a first line with the name, "VARRO 2.4
    // PRO TYPE", 24 and 10A5 in brackets, then one heading line and one parameter line.
    return "[" + displayName + "][" + displayName + " TYPE][" + typeNumber + "][A][" + version +
           "][0][0][0][" + displayName +
           " SET]\n[H][Networking][Addresses]\n"
           "[DL][0][Destination Address Low][N;0-0xFFFF][Low address]\n";
}

void WriteModemFiles(const fs::path& folder, const std::string& group, const std::string& name,
                     const std::string& displayName, const std::string& typeNumber,
                     const std::string& version) {
    // Both files go below the group folder; the firmware text names the modem.
    Write(folder / group / (name + ".mxi"), DescriptorText(displayName, typeNumber, version));
    Write(folder / group / (name + ".ehx"), "firmware of " + name + "\n");
}

void MakeZip(const fs::path& folder, const fs::path& archive,
             const std::vector<std::string>& members) {
    // Changing into the folder makes the stored member paths relative to it. The archive path is
    // made absolute first, since after the cd a relative path would point elsewhere.
    std::string command = "cd " + Quoted(folder.string()) + " && zip -q -y -r " +
                          Quoted(fs::absolute(archive).string());
    for (const std::string& member : members)
        command += " " + Quoted(member);
    SProcessResult r = RunProcess("/bin/sh", {"-c", command});
    ASSERT_EQ(r.exitStatus, 0) << command << "\n" << r.err;
}

void RenameZipEntry(const fs::path& archive, const std::string& from, const std::string& to) {
    // zipnote -w reads pairs of lines: "@ old" naming an entry, then "@=new" giving its new name.
    const std::string command = "printf '@ %s\\n@=%s\\n' " + Quoted(from) + " " + Quoted(to) +
                                " | zipnote -w " + Quoted(archive.string());
    SProcessResult r = RunProcess("/bin/sh", {"-c", command});
    ASSERT_EQ(r.exitStatus, 0) << command << "\n" << r.err;
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // Errors go into the error_code, so a missing folder yields an empty list rather than an
    // exception.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Links are listed even when they point at folders, and they are not followed into.
        if (!it->is_directory(error) || it->is_symlink(error))
            files.push_back(fs::relative(it->path(), folder).string());
    }
    // Sorting gives a stable order for the tests to compare whole lists.
    std::sort(files.begin(), files.end());
    return files;
}
