// Stream buffer over a file descriptor.
#include "common/FileReadBuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

CFileReadBuffer::CFileReadBuffer(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // An empty get area makes the first read call underflow.
    setg(buffer_, buffer_, buffer_);
}

CFileReadBuffer::~CFileReadBuffer() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Each refill is a single read into buffer_, retried on EINTR; a read error and the end of the
// file both return eof.
CFileReadBuffer::int_type CFileReadBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (fd_ < 0)
        return traits_type::eof();
    ssize_t n;
    do {
        n = ::read(fd_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(*gptr());
}
