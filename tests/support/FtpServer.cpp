// FTP server child process.
#include "support/FtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/RunProcess.h"

namespace {

// The limit for each poll of the pipe while waiting for the server's "port N" line.
constexpr int kStartTimeoutMs = 30000;

}  // namespace

CFtpServer::CFtpServer(const std::filesystem::path& root, const std::vector<std::string>& options) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> args = {KORVANE_FTP_SERVER, root.string()};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = ::fork();
    // The child's stdout becomes the pipe's write end, and both original ends are closed before
    // the server runs under Python.
    if (pid_ == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ExecProgram(KORVANE_PYTHON3, args);
    }
    ::close(pipeFds[1]);
    // The server prints "port N" once it listens.
    std::string line;
    pollfd watch{pipeFds[0], POLLIN, 0};
    // Reads until a newline arrives, the pipe ends or fails, or one poll waits 30 s with nothing.
    // The limit applies to each wait, not to the whole start.
    while (line.find('\n') == std::string::npos && ::poll(&watch, 1, kStartTimeoutMs) > 0) {
        char buffer[64];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    // rfind at position 0 is a starts-with test: "port 2121\n" gives 2121, and anything else
    // leaves port_ at 0.
    if (line.rfind("port ", 0) == 0)
        port_ = std::atoi(line.c_str() + 5);
    // A constructor that throws runs no destructor, so the child is killed and reaped here.
    if (port_ <= 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the FTP server (" KORVANE_PYTHON3 " " KORVANE_FTP_SERVER
                                 ") did not start: '" +
                                 line + "'");
    }
}

CFtpServer::~CFtpServer() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string CFtpServer::Host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

int UnusedPort() {
    // Binding to port 0 lets the kernel choose a free loopback port. getsockname reads it back,
    // and closing the socket leaves nothing listening there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}
