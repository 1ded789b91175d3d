// Port listing run.
#include "app/PortListingRun.h"

#include <unistd.h>

#include <cerrno>

#include "app/ExitStatus.h"
#include "common/AtomicFile.h"
#include "common/HomeFolder.h"
#include "pcsettings/PortList.h"
#include "serial/CommPort.h"

// Each entry becomes one CRLF-terminated line, so entries A and B give "A\r\nB\r\n"; with no
// entries an empty string is written.
int RunPortListing(const std::filesystem::path& home, const std::vector<std::string>& entries,
                   std::FILE* out, std::FILE* err) {
    std::string content;
    for (const std::string& entry : entries)
        content += entry + "\r\n";

    const std::filesystem::path file = home / kPortListFileName;
    // The file is written only if the home folder exists or can be made. Either failure prints the
    // file path with the error text and returns kExitFileError before anything reaches out.
    std::error_code error = EnsureFolder(home);
    if (!error)
        error = WriteFileAtomically(file, content);
    if (error) {
        std::fprintf(err, "korvane: cannot write %s: %s\n", file.c_str(), error.message().c_str());
        return kExitFileError;
    }

    for (const std::string& entry : entries) {
        std::fprintf(out, "%s\n", entry.c_str());
        // Tell at once about a port this user may not open, and what to do about it.
        const std::string port = PortNameFromEntry(entry);
        // Only /dev/ paths are checked, and access asks for read and write together. Only a
        // permission denial (EACCES or EPERM) is reported; errno is read in the same expression,
        // straight after access, so nothing can change it first.
        if (port.rfind("/dev/", 0) == 0 && ::access(port.c_str(), R_OK | W_OK) != 0 &&
            (errno == EACCES || errno == EPERM))
            std::fprintf(err, "korvane: %s\n",
                         DescribeOpenError(port, {errno, std::generic_category()}).c_str());
    }
    // Flushing here puts the listing on stdout before the exit status is returned.
    std::fflush(out);
    return kExitOk;
}
