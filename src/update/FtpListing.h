// Reading an FTP server's directory listing (the reply to LIST) in the Unix "ls -l" form or
// the DOS form: names, folder flags and sizes.
#pragma once

#include <string_view>
#include <vector>

#include "update/FtpSession.h"

// One line; false for lines that name no file or folder ("total 8", links, garbage).
bool ParseListingLine(std::string_view line, SFtpEntry& entry);

// Every entry of the listing except "." and "..", in listing order.
std::vector<SFtpEntry> ParseListing(std::string_view text);
