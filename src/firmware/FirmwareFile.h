// The record reader every firmware file format is read through: opening, buffered input,
// the character decoding of scrambled files, and the error a damaged file leaves behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "firmware/FirmwareTables.h"

// Why a reader stopped before the end of its file.
enum class FirmwareReadError {
    None,
    BadDigit,        // a character that is not a hexadecimal digit inside a record
    Truncated,       // the file ends inside a record
    BadChecksum,     // a record whose checksum does not match its bytes
    RecordTooLarge,  // an S-record with more data bytes than a record holds
    UnknownType,     // an S-record of a type the reader does not know
    ReadFailed,      // the system refused to read the file
};

// A sentence for the user about the error (no full stop).
const char* DescribeReadError(FirmwareReadError error);

class CFirmwareFile {
  public:
    // Message boxes a reader shows (text, caption); set by whoever hosts the load.
    using Notify = std::function<void(const std::string& text, const std::string& caption)>;

    CFirmwareFile() = default;
    virtual ~CFirmwareFile();
    CFirmwareFile(const CFirmwareFile&) = delete;
    CFirmwareFile& operator=(const CFirmwareFile&) = delete;

    // Advances to the next record; false at the end of the file or when Error() is set.
    virtual bool NextRecord() = 0;
    virtual std::uint8_t RecordLength() = 0;
    virtual std::uint32_t RecordAddress() = 0;
    // 0 data, 1 end of file, 4 extended linear address, 5 start linear address (Intel
    // numbering; the other formats map onto it).
    virtual std::uint8_t RecordType() = 0;
    // The next data byte of the current record; 0 past its end.
    virtual std::uint8_t NextByte() = 0;

    // False when a file is already open or the file cannot be opened for reading.
    bool Open(const std::filesystem::path& path, bool scrambled);
    // Reads the given bytes as if they were the file.
    bool OpenBytes(std::span<const std::uint8_t> bytes, bool scrambled);
    void Close();
    bool IsOpen() const { return open_; }

    FirmwareReadError Error() const { return error_; }
    // The line the reader was on when it stopped (1 for the first).
    std::uint32_t Line() const { return line_; }
    void SetNotify(Notify notify) { notify_ = std::move(notify); }

  protected:
    // The next character, decoded when the file is scrambled; -1 at the end of the file.
    int ReadChar() {
        if (pos_ == end_ && !Refill())
            return -1;
        std::uint8_t c = buffer_[pos_++];
        if (scrambled_)
            c = DecodeChar(c);
        if (c == '\n')
            ++line_;
        return c;
    }
    // Up to count raw bytes (never decoded); the number read.
    std::size_t ReadRaw(std::uint8_t* out, std::size_t count);
    // Two characters read as a hexadecimal byte; -1 (and the error set) when they are not.
    int ReadHexByte();
    // The data bytes of a record and its checksum byte: count bytes into data, each added to
    // sum; the low byte of sum plus the checksum must equal `total` (0 for Intel hex, 0xFF for
    // S-records), else the file fails with a bad checksum.
    bool ReadDataAndChecksum(std::uint8_t* data, int count, unsigned sum, unsigned total);
    // Skips characters up to and including the next `mark`; false at the end of the file.
    bool SkipTo(char mark);
    void Fail(FirmwareReadError error) {
        if (error_ == FirmwareReadError::None)
            error_ = error;
    }
    void Tell(const std::string& text, const std::string& caption) const {
        if (notify_)
            notify_(text, caption);
    }

  private:
    bool Refill();

    int fd_ = -1;
    bool open_ = false;
    bool scrambled_ = false;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint32_t line_ = 1;
    FirmwareReadError error_ = FirmwareReadError::None;
    Notify notify_;
};
