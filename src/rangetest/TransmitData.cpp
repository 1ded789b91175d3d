// Packet text for the range test: generated characters and text files.
#include "rangetest/TransmitData.h"

#include <fstream>
#include <iterator>

// Each character is '0' plus the index modulo 43, so index 10 gives ':', 42 gives 'Z' and 43
// starts over at '0'. A count of zero or less gives an empty string.
std::string CreatePacketData(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char>('0' + i % 43);
    return text;
}

// CR and LF reset the run, so breaks already in the text are kept. For example, 120 characters
// without breaks get "\r\n" after the 59th and the 118th, 124 characters in all.
std::string BreakPacketLines(const std::string& text) {
    std::string out;
    int run = 0;
    for (char c : text) {
        out += c;
        if (c == '\r' || c == '\n') {
            run = 0;
        } else if (++run == 59) {
            out += "\r\n";
            run = 0;
        }
    }
    return out;
}

// A failed size query, open or read leaves the status Unreadable. A file of exactly 50000 bytes is
// still accepted.
SPacketFile LoadPacketFile(const std::filesystem::path& path) {
    SPacketFile file;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return file;
    if (size > kMaxPacketFileSize) {
        file.status = SPacketFile::Status::TooLarge;
        return file;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return file;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return file;
    // size counts every byte of the file, while text stops before the first zero byte, or keeps
    // everything when there is none.
    file.size = bytes.size();
    file.text = bytes.substr(0, bytes.find('\0'));
    file.status = SPacketFile::Status::Ok;
    return file;
}
