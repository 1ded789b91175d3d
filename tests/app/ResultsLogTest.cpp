// The traceability record: its CSV line and JSON object, and appends from many writers at once
// that never mix their lines.
#include "app/ResultsLog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "support/TempFolder.h"

namespace {

// The profile contains a comma and quotes, and the return code is 0x290, which is 656 in decimal.
SRunRecord Sample() {
    SRunRecord r;
    r.time = "2026-12-13T05:24:24+0000";
    r.port = "/dev/ttyUSB0";
    r.stableName = "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0";
    r.modemType = "VARRO 2.4";
    r.versionBefore = "10A2";
    r.versionAfter = "10A5";
    r.serialNumber = "13A20040A1B2C3";
    r.profile = "/home/ann/line, \"A\".pro";
    r.verdict = "Write Parameters...Complete";
    r.returnCode = 0x290;
    r.durationMs = 4321;
    return r;
}

TEST(ResultsLog, CsvLineQuotesWhatNeedsItAndJsonEscapes) {
    // A field holding a comma or quote is wrapped in quotes and its quotes are doubled. The return
    // code is written in decimal, and the line ends with LF.
    EXPECT_EQ(ResultsCsvLine(Sample()),
              "2026-12-13T05:24:24+0000,/dev/ttyUSB0,/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-"
              "port0,VARRO 2.4,10A2,10A5,13A20040A1B2C3,\"/home/ann/line, \"\"A\"\".pro\","
              "Write Parameters...Complete,656,4321\n");
    SRunRecord r = Sample();
    r.verdict = "two\r\nlines\t\x01";
    EXPECT_EQ(ResultsJson(r),
              "{\"time\":\"2026-12-13T05:24:24+0000\",\"port\":\"/dev/ttyUSB0\",\"stableName\":"
              "\"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0\",\"modemType\":\"VARRO 2.4\","
              "\"firmwareBefore\":\"10A2\",\"firmwareAfter\":\"10A5\",\"serialNumber\":"
              "\"13A20040A1B2C3\",\"profile\":\"/home/ann/line, \\\"A\\\".pro\",\"verdict\":"
              "\"two\\r\\nlines\\t\\u0001\",\"returnCode\":656,\"durationMs\":4321}");
}

// Eight processes append 300 long lines each to one file at once: every line arrives whole.
TEST(ResultsLog, ConcurrentAppendsNeverInterleave) {
    CTempFolder folder;
    const std::filesystem::path file = folder / kResultsFileName;
    constexpr int kWriters = 8;
    constexpr int kLines = 300;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0; i < kLines; ++i) {
                SRunRecord r = Sample();
                r.port = "/dev/ttyUSB" + std::to_string(w);
                // A 2000-byte verdict of the writer's own letter makes any torn or mixed line
                // visible as a broken run of letters.
                r.verdict = std::string(2000, static_cast<char>('a' + w));
                // A true result from AppendResultsLine means it failed, and the child then exits
                // with 1.
                if (AppendResultsLine(file, ResultsCsvLine(r)))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(folder.ReadFile(kResultsFileName));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        const std::size_t portAt = line.find("/dev/ttyUSB");
        ASSERT_NE(portAt, std::string::npos);
        // "/dev/ttyUSB" is 11 characters, so the next character is the writer's digit. For
        // example, ttyUSB3 means letter 'd'.
        const char letter = static_cast<char>('a' + (line[portAt + 11] - '0'));
        EXPECT_NE(line.find(std::string(2000, letter) + ",656,4321"), std::string::npos)
            << "line " << count << " is mixed";
    }
    // The total of 2400 lines proves that no append was lost and none was split into extra lines.
    EXPECT_EQ(count, kWriters * kLines);
}

}  // namespace
