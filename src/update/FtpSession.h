// One FTP session with the update server through libcurl: the connection, directory
// listings with sizes and file downloads, in active mode with passive as the fallback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SFtpEntry {
    std::string name;
    bool directory = false;
    std::uint64_t size = 0;
};

// Why an exchange failed: an error reply of the server (with its text) or anything else
// (with libcurl's message).
struct SFtpError {
    bool serverReply = false;
    bool cancelled = false;
    std::string text;
};

// The URL of the server's root for the host setting: "host", "host:port", or a full
// "ftp://" or "ftps://" URL; port 21 when none is given. Always ends in "/".
std::string UpdateServerUrl(const std::string& setting);

class CFtpSession {
  public:
    // Takes bytes as they arrive; false stops the download (the sink says why).
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    explicit CFtpSession(std::string rootUrl);
    ~CFtpSession();
    CFtpSession(const CFtpSession&) = delete;
    CFtpSession& operator=(const CFtpSession&) = delete;

    // Polled during every exchange: set, the exchange stops and reports a cancel.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // Connects and logs in anonymously.
    bool Connect(SFtpError& error);
    // The entries of a folder below the root ("support/firmware/update/", ending in "/"),
    // "." and ".." left out.
    bool List(const std::string& folder, std::vector<SFtpEntry>& entries, SFtpError& error);
    // Fetches a file below the root into the sink.
    bool Download(const std::string& path, const Sink& sink, SFtpError& error);

    // True once active mode failed and the session went passive.
    bool Passive() const { return passive_; }

  private:
    struct SRequest;
    bool Perform(SRequest& request, SFtpError& error);
    std::string Escaped(const std::string& path) const;

    std::string root_;
    void* curl_ = nullptr;
    const std::atomic<bool>* cancel_ = nullptr;
    bool passive_ = false;
    std::string lastReply_;
};
