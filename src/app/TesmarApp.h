// The application object: the process-wide flags other parts read later, the title and
// the process return code.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kApplicationTitle = "Korvane";

class CTesmarApp {
  public:
    std::string title = kApplicationTitle;
    std::string updateHost;
    std::uint8_t noHardwareCheck = 0;
    std::uint8_t programFlagR = 0;
    int noBaudChange = 0;
    int altBaudCommand = 0;
    int apiMode = 0;
    std::uint8_t apiEscape = 0;

    std::uint32_t returnCode = 0;

    // Clears every flag (start-up step 1).
    void ResetFlags() { *this = CTesmarApp{}; }
};

// The one application object of the process.
CTesmarApp& TheApp();
