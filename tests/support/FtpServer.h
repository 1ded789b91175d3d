// A real FTP server (Debian's pyftpdlib) on a free loopback port, serving a folder for as long
// as the test holds it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class CFtpServer {
  public:
    // options: as ftp_server.py takes them ("--no-active", "--rate", "N", "--drop", "NAME").
    explicit CFtpServer(const std::filesystem::path& root,
                        const std::vector<std::string>& options = {});
    ~CFtpServer();
    CFtpServer(const CFtpServer&) = delete;
    CFtpServer& operator=(const CFtpServer&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:port", as the host setting and /X take it.
    std::string Host() const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A loopback port on which nothing listens.
int UnusedPort();
