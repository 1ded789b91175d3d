// Arbitrary bytes as an FTP directory listing: every entry has a one-line name that is not
// "." or "..".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/FtpListing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const SFtpEntry& entry : ParseListing(text)) {
        if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
            entry.name.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
