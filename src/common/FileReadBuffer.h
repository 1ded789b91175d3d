// A read-only stream buffer straight over a file descriptor: one read() per 4 KiB chunk and
// none of a file stream's locale set-up, for readers that open many small files.
#pragma once

#include <filesystem>
#include <streambuf>

class CFileReadBuffer : public std::streambuf {
  public:
    explicit CFileReadBuffer(const std::filesystem::path& path);
    ~CFileReadBuffer() override;
    CFileReadBuffer(const CFileReadBuffer&) = delete;
    CFileReadBuffer& operator=(const CFileReadBuffer&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

  protected:
    int_type underflow() override;

  private:
    int fd_;
    char buffer_[4096];
};
