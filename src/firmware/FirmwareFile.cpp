// Record reader base: buffered input from a file or from memory.
#include "firmware/FirmwareFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Text.h"

namespace {
// Files are read through a 64 KiB buffer, whereas OpenBytes holds the whole input in the buffer.
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

const char* DescribeReadError(FirmwareReadError error) {
    switch (error) {
        case FirmwareReadError::None:
            return "no error";
        case FirmwareReadError::BadDigit:
            return "a record holds a character that is not a hexadecimal digit";
        case FirmwareReadError::Truncated:
            return "the file ends inside a record";
        case FirmwareReadError::BadChecksum:
            return "a record's checksum does not match its bytes";
        case FirmwareReadError::RecordTooLarge:
            return "a record is too large";
        case FirmwareReadError::UnknownType:
            return "a record is of an unknown type";
        case FirmwareReadError::ReadFailed:
            return "the file could not be read";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown error";
}

CFirmwareFile::~CFirmwareFile() {
    Close();
}

// Opening again without Close fails and keeps the first input. Each successful open resets the
// position, the line count and the error; scrambled is only stored here.
bool CFirmwareFile::Open(const std::filesystem::path& path, bool scrambled) {
    if (open_)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    fd_ = fd;
    open_ = true;
    scrambled_ = scrambled;
    buffer_.resize(kBufferSize);
    pos_ = end_ = 0;
    line_ = 1;
    error_ = FirmwareReadError::None;
    return true;
}

// The bytes are copied, so the caller's span need not outlive the reader. With fd_ left at -1,
// Refill never loads more, so the end of the copy is the end of input.
bool CFirmwareFile::OpenBytes(std::span<const std::uint8_t> bytes, bool scrambled) {
    if (open_)
        return false;
    open_ = true;
    scrambled_ = scrambled;
    buffer_.assign(bytes.begin(), bytes.end());
    pos_ = 0;
    end_ = buffer_.size();
    line_ = 1;
    error_ = FirmwareReadError::None;
    return true;
}

// Can be called more than once: the descriptor is closed only while it is valid, and the buffer's
// memory is released.
void CFirmwareFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    open_ = false;
    buffer_.clear();
    buffer_.shrink_to_fit();
    pos_ = end_ = 0;
}

// Reads interrupted by a signal are retried. An error is recorded as ReadFailed and, like end of
// file, leaves the buffer empty and returns false.
bool CFirmwareFile::Refill() {
    if (fd_ < 0)
        return false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(FirmwareReadError::ReadFailed);
        pos_ = 0;
        end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        return end_ > 0;
    }
}

// Copies across refills until count bytes are done or input ends. A 250-byte file read 100 at a
// time gives 100, 100, 50, then 0.
std::size_t CFirmwareFile::ReadRaw(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (pos_ == end_ && !Refill())
            break;
        const std::size_t n = std::min(count - done, end_ - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, n);
        pos_ += n;
        done += n;
    }
    return done;
}

// sum carries what the caller already added from the record's header; the record passes when
// header, data and checksum byte add up to total modulo 256. A bad digit or early end leaves the
// error that ReadHexByte set.
bool CFirmwareFile::ReadDataAndChecksum(std::uint8_t* data, int count, unsigned sum,
                                        unsigned total) {
    for (int i = 0; i < count; ++i) {
        const int b = ReadHexByte();
        if (b < 0)
            return false;
        data[i] = static_cast<std::uint8_t>(b);
        sum += static_cast<unsigned>(b);
    }
    const int checksum = ReadHexByte();
    if (checksum < 0)
        return false;
    if (((sum + static_cast<unsigned>(checksum)) & 0xFF) != total) {
        Fail(FirmwareReadError::BadChecksum);
        return false;
    }
    return true;
}

// Two characters make one byte, high digit first, so "3F" gives 63; input that ends after zero or
// one character counts as Truncated.
int CFirmwareFile::ReadHexByte() {
    const int high = ReadChar();
    const int low = high < 0 ? -1 : ReadChar();
    if (low < 0) {
        Fail(FirmwareReadError::Truncated);
        return -1;
    }
    const int h = HexDigitValue(static_cast<char>(high));
    const int l = HexDigitValue(static_cast<char>(low));
    if (h < 0 || l < 0) {
        Fail(FirmwareReadError::BadDigit);
        return -1;
    }
    return (h << 4) | l;
}

// Discards characters up to and including the mark, and returns false at end of input.
bool CFirmwareFile::SkipTo(char mark) {
    for (;;) {
        const int c = ReadChar();
        if (c < 0)
            return false;
        if (c == static_cast<unsigned char>(mark))
            return true;
    }
}
