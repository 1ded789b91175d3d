// Return code to exit status, and the return-code file.
#include "app/ExitStatus.h"

#include "common/AtomicFile.h"
#include "common/Text.h"

int ExitStatusFor(std::uint32_t returnCode) {
    // Codes below 256 pass unchanged, for example kReturnProfileNotLoaded 0x20 becomes 32.
    if (returnCode < 256)
        return static_cast<int>(returnCode);
    // Integer division groups sixteen codes: 0x250 and 0x25F both become 105, and 0x290 becomes
    // 109.
    if (returnCode >= 0x200 && returnCode <= 0x290)
        return 100 + static_cast<int>((returnCode - 0x200) / 0x10);
    // This covers both 0x100 to 0x1FF and everything above 0x290.
    return 255;
}

std::string ReturnCodeFileName(const std::string& portName) {
    std::string name = portName;
    // rfind with position 0 tests for the prefix only, so "/dev/serial/by-id/x" becomes
    // "serial_by-id_x".
    if (name.rfind("/dev/", 0) == 0)
        name.erase(0, 5);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "korvane_rtcode-" + name + ".txt";
}

std::error_code WriteReturnCodeFile(const std::filesystem::path& home, const std::string& portName,
                                    std::uint32_t returnCode) {
    // The code is written in upper-case hexadecimal, so 0x20 becomes "20\r\n".
    return WriteFileAtomically(home / ReturnCodeFileName(portName), Format("%X\r\n", returnCode));
}

std::string ExitStatusHelp() {
    return "Exit status:\n"
           "  0        success\n"
           "  1        the port list file could not be written (/GP, --list-ports), or the\n"
           "           update run's download failed (/S /D)\n"
           "  2        unknown option or missing value; an update run (/S /D) with no\n"
           "           terminal to ask and no --yes\n"
           "  3        the run needs a window and there is no display\n"
           "  32       the profile (/F) could not be loaded\n"
           "  5..99    other configuration results, as the configuration reports them\n"
           "  100..109 flash programmer results 0x200..0x290: 100 + (code - 0x200) / 0x10\n"
           "  255      any other result above 255\n"
           "The return-code file korvane_rtcode-PORT.txt in the home folder holds the full\n"
           "result in hexadecimal.\n";
}
