// The range test's packet text: generated runs of characters and packets loaded from a file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

inline constexpr std::size_t kMaxPacketFileSize = 50000;
inline constexpr const char* kFileTooLargeText = "File too large. Must be less than 50,000 bytes";

// count characters counting up from '0' through 'Z' and starting again at '0'.
std::string CreatePacketData(int count);

// A line break "\r\n" after every run of 59 characters without CR or LF.
std::string BreakPacketLines(const std::string& text);

struct SPacketFile {
    enum class Status { Ok, TooLarge, Unreadable } status = Status::Unreadable;
    std::string text;  // up to the first zero byte
    std::size_t size = 0;
};

SPacketFile LoadPacketFile(const std::filesystem::path& path);
