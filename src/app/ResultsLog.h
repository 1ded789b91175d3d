// The traceability record of a configuration run: one line of "results.csv" in the home
// folder, appended under a lock so that runs on many ports at once never mix their lines,
// and the same record as one JSON object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

inline constexpr const char* kResultsFileName = "results.csv";

struct SRunRecord {
    std::string time;        // ISO 8601 with the UTC offset
    std::string port;        // as the run opened it
    std::string stableName;  // /dev/serial/by-id/... where one points at the port
    std::string modemType;
    std::string versionBefore;
    std::string versionAfter;
    std::string serialNumber;  // SH followed by SL
    std::string profile;
    std::string verdict;
    std::uint32_t returnCode = 0;
    std::uint64_t durationMs = 0;
};

// The columns, in order: time, port, stable name, modem type, firmware before, firmware
// after, serial number, profile, verdict, return code (decimal; the return-code file holds it
// in hexadecimal), duration in ms. Fields are quoted where they hold a comma, a quote or a line
// end.
std::string ResultsCsvLine(const SRunRecord& record);
std::string ResultsJson(const SRunRecord& record);

// Appends the line with one write under an exclusive lock of the file.
std::error_code AppendResultsLine(const std::filesystem::path& file, const std::string& line);

// The local time as "2026-12-13T05:24:24+0100".
std::string IsoTimeNow();
