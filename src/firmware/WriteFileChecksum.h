// Builds a file whose big-endian 16-bit words are summed as it grows, so a header field can
// be set to make the whole file sum to 0; the file is then written whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

class WriteFileChecksum {
  public:
    void Write(std::uint8_t byte);
    void Write(std::span<const std::uint8_t> bytes);
    void WriteU16(std::uint16_t value);  // big-endian
    void WriteU32(std::uint32_t value);  // big-endian
    // Replaces bytes already written (the sum follows).
    void PutU16(std::size_t offset, std::uint16_t value);
    void PutU32(std::size_t offset, std::uint32_t value);

    std::size_t Size() const { return content_.size(); }
    // Sum of the file as big-endian words: a byte at an even position counts 256 times.
    std::uint16_t Sum() const { return sum_; }
    const std::string& Content() const { return content_; }

    // Writes the content to path through a temporary file.
    std::error_code Commit(const std::filesystem::path& path) const;

  private:
    void Put(std::size_t offset, std::uint8_t byte);

    std::string content_;
    std::uint16_t sum_ = 0;
};
