// FTP through libcurl. Listings are read with LIST and parsed here. One easy handle keeps the
// control connection between exchanges; the server's replies reach the header callback, whose last
// line is the error text.
#include "update/FtpSession.h"

#include <curl/curl.h>

#include <mutex>

#include "update/FtpListing.h"

namespace {

// The accept timeout bounds the wait for the server to connect back in active mode.
constexpr long kConnectTimeoutSeconds = 20;
constexpr long kAcceptTimeoutMs = 10000;
// A transfer that moves less than a byte a second for this long has died.
constexpr long kStallSeconds = 60;
// Server reply text is kept to at most 500 characters.
constexpr std::size_t kReplyLimit = 500;
// No update folder lists anywhere near this much.
constexpr std::size_t kListingLimit = 4 << 20;

// curl_global_init must run once before easy handles are used; call_once does it on the first
// session's construction, from whichever thread comes first.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These codes come from the active-mode data connection (PORT or EPRT refused, or the server never
// connecting back); Perform retries passive on them.
bool ActiveModeFailure(CURLcode code) {
    return code == CURLE_FTP_PORT_FAILED || code == CURLE_FTP_ACCEPT_FAILED ||
           code == CURLE_FTP_ACCEPT_TIMEOUT;
}

}  // namespace

std::string UpdateServerUrl(const std::string& setting) {
    std::string url = setting;
    if (url.find("://") == std::string::npos) {
        std::string host = url;
        std::string port = "21";
        const std::size_t colon = host.rfind(':');
        const bool bareIpv6 = host.find(':') != colon && host.find('[') == std::string::npos;
        if (bareIpv6) {
            host = "[" + host + "]";
        } else if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
            port = host.substr(colon + 1);
            host.resize(colon);
        }
        url = "ftp://" + host + ":" + port + "/";
    }
    // A URL given in full also gets a trailing slash, so paths can be appended to it.
    if (url.back() != '/')
        url += '/';
    return url;
}

// Per-exchange state handed to the write callback: entries set means a listing, sink set means a
// download, neither with nobody set means a bare login.
struct CFtpSession::SRequest {
    std::string url;
    bool nobody = false;
    std::vector<SFtpEntry>* entries = nullptr;  // a listing is read into these
    std::string listing;
    const Sink* sink = nullptr;
    std::uint64_t delivered = 0;
    bool sinkRefused = false;
};

CFtpSession::CFtpSession(std::string rootUrl) : root_(std::move(rootUrl)) {
    GlobalInit();
    // curl_easy_init may return null; Perform then reports the failure on each exchange.
    curl_ = curl_easy_init();
}

CFtpSession::~CFtpSession() {
    if (curl_)
        curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// Each segment is escaped alone and '/' is kept: "a b/c.zip" gives "a%20b/c.zip".
std::string CFtpSession::Escaped(const std::string& path) const {
    std::string escaped;
    std::size_t start = 0;
    // The <= lets an empty last segment through, so "dir/" keeps its trailing slash; libcurl lists
    // a URL ending in '/' rather than fetching it.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        const bool last = end == std::string::npos;
        if (last)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        char* e = curl_easy_escape(static_cast<CURL*>(curl_), part.c_str(),
                                   static_cast<int>(part.size()));
        escaped += e ? e : "";
        curl_free(e);
        if (last)
            break;
        escaped += '/';
        start = end + 1;
    }
    return escaped;
}

bool CFtpSession::Connect(SFtpError& error) {
    SRequest request;
    request.url = root_;
    request.nobody = true;
    return Perform(request, error);
}

bool CFtpSession::List(const std::string& folder, std::vector<SFtpEntry>& entries,
                       SFtpError& error) {
    // Cleared first, so on failure the caller sees an empty list.
    entries.clear();
    SRequest request;
    request.url = root_ + Escaped(folder);
    request.entries = &entries;
    return Perform(request, error);
}

bool CFtpSession::Download(const std::string& path, const Sink& sink, SFtpError& error) {
    SRequest request;
    request.url = root_ + Escaped(path);
    request.sink = &sink;
    return Perform(request, error);
}

bool CFtpSession::Perform(SRequest& request, SFtpError& error) {
    error = {};
    CURL* curl = static_cast<CURL*>(curl_);
    if (!curl) {
        error.text = "libcurl could not be initialised";
        return false;
    }
    // libcurl writes its message here during curl_easy_perform; the buffer lives as long as this
    // call.
    char message[CURL_ERROR_SIZE] = {};

    // Unary plus turns a captureless lambda into a plain function pointer, the C callback type
    // that curl_easy_setopt takes.
    auto write = +[](char* data, size_t, size_t size, void* user) -> size_t {
        auto* r = static_cast<SRequest*>(user);
        if (r->entries) {
            // Returning fewer bytes than given makes libcurl abort the transfer; 4 << 20 is
            // 4,194,304 bytes of listing.
            if (r->listing.size() + size > kListingLimit)
                return 0;
            r->listing.append(data, size);
            return size;
        }
        // Without a sink, any body data is dropped.
        if (!r->sink)
            return size;
        // sinkRefused keeps a sink's stop from being reported below as a server error reply.
        if (!(*r->sink)(data, size)) {
            r->sinkRefused = true;
            return 0;
        }
        r->delivered += size;
        return size;
    };
    // Every reply line from the server comes through here, so lastReply_ ends up holding the last
    // non-blank one.
    auto header = +[](char* data, size_t, size_t size, void* user) -> size_t {
        std::string line(data, size);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty())
            static_cast<std::string*>(user)->assign(line.substr(0, kReplyLimit));
        return size;
    };
    // A non-zero return aborts with CURLE_ABORTED_BY_CALLBACK; without a cancel flag nothing is
    // aborted.
    auto progress = +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        const auto* cancel = static_cast<const std::atomic<bool>*>(user);
        return cancel && cancel->load() ? 1 : 0;
    };
    // A second pass runs only after active mode failed and the session switched to passive.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Options persist on the reused handle, so each is set again; NOBODY is set to 0
        // explicitly, or Connect's 1 would stay for the next List.
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, kAcceptTimeoutMs);
        // A speed below 1 byte a second held for kStallSeconds aborts the transfer.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        // "-" asks libcurl for active mode on the default interface; null selects passive mode.
        curl_easy_setopt(curl, CURLOPT_FTPPORT, passive_ ? nullptr : "-");
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 1L);
        curl_easy_setopt(curl, CURLOPT_NOBODY, request.nobody ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &lastReply_);
        // The transfer-info callback, and so cancel polling, runs only while NOPROGRESS is 0.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel_);

        // Reset on each attempt, so a retry does not append to a partial listing or report the
        // failed try's reply.
        message[0] = '\0';
        lastReply_.clear();
        request.listing.clear();
        const CURLcode code = curl_easy_perform(curl);
        if (code == CURLE_OK) {
            if (request.entries)
                *request.entries = ParseListing(request.listing);
            return true;
        }
        // The switch happens only when no bytes reached the sink, because a retry would deliver
        // them again; passive_ stays set for later exchanges.
        if (!passive_ && ActiveModeFailure(code) && request.delivered == 0) {
            passive_ = true;
            continue;
        }
        long reply = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
        // Cancel is checked first; reply codes of 400 and above report the server's text unless
        // the sink stopped the transfer; anything else uses libcurl's message, or its generic text
        // for the code.
        if (code == CURLE_ABORTED_BY_CALLBACK) {
            error.cancelled = true;
            error.text = "Cancelled.";
        } else if (reply >= 400 && !request.sinkRefused) {
            error.serverReply = true;
            error.text = lastReply_;
        } else {
            error.text = message[0] ? message : curl_easy_strerror(code);
        }
        return false;
    }
    return false;
}
