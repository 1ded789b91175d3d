// FTP listing lines as servers write them: Unix with and without a group column, DOS, names
// with blanks, and lines that name nothing.
#include <gtest/gtest.h>

#include "update/FtpListing.h"

TEST(FtpListing, LinesOfEveryForm) {
    struct Case {
        const char* line;
        bool entry;
        const char* name;
        bool directory;
        std::uint64_t size;
    };
    // Cases include a trailing CR, trailing blanks and a doubled inner blank. A missing group
    // column still gives the size, and DOS "<DIR>" gives size 0. Links, totals, negative sizes and
    // missing names are rejected.
    const Case cases[] = {
        {"drwxr-xr-x   2 ftp      ftp          4096 Dec 13 05:11 varro", true, "varro", true, 4096},
        {"-rw-r--r--   1 ftp      ftp          2047 Dec 13  2025 varro24_10a5.zip\r", true,
         "varro24_10a5.zip", false, 2047},
        {"-rw-r--r-- 1 owner 123456789012 Jan  1 00:00 no group.zip", true, "no group.zip", false,
         123456789012},
        {"-rw-r--r--   1 ftp ftp 10 Mar  4 10:00 two  blanks.zip  ", true, "two  blanks.zip", false,
         10},
        {"12-13-26  05:11AM       <DIR>          tollan", true, "tollan", true, 0},
        {"12-13-26  05:11PM                 1234 tollan_zb_8048.zip", true, "tollan_zb_8048.zip",
         false, 1234},
        {"lrwxrwxrwx   1 ftp ftp 7 Dec 13 05:11 link -> /etc", false, "", false, 0},
        {"total 12", false, "", false, 0},
        {"-rw-r--r-- 1 ftp ftp -5 Dec 13 05:11 negative.zip", false, "", false, 0},
        {"-rw-r--r-- 1 ftp ftp 5 Dec 13 05:11", false, "", false, 0},
        {"", false, "", false, 0},
    };
    // ASSERT stops at the first wrong accept or reject; the fields are only compared for accepted
    // lines.
    for (const Case& c : cases) {
        SFtpEntry entry;
        ASSERT_EQ(ParseListingLine(c.line, entry), c.entry) << c.line;
        if (!c.entry)
            continue;
        EXPECT_EQ(entry.name, c.name) << c.line;
        EXPECT_EQ(entry.directory, c.directory) << c.line;
        EXPECT_EQ(entry.size, c.size) << c.line;
    }
}

TEST(FtpListing, DotFoldersAreLeftOut) {
    // "." and ".." are dropped and the rest keep their order; the last line is read without a
    // closing CRLF.
    const std::vector<SFtpEntry> entries = ParseListing(
        "drwxr-xr-x 2 ftp ftp 4096 Dec 13 05:11 .\r\n"
        "drwxr-xr-x 2 ftp ftp 4096 Dec 13 05:11 ..\r\n"
        "drwxr-xr-x 2 ftp ftp 4096 Dec 13 05:11 varro\r\n"
        "-rw-r--r-- 1 ftp ftp 11 Dec 13 05:11 readme.txt");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "varro");
    EXPECT_EQ(entries[1].name, "readme.txt");
}
