// Scripted device peer.
#include "support/ScriptedPeer.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

// thread_ is the last member, so the pty, mutex and queues exist before Body starts running on it.
CScriptedPeer::CScriptedPeer() : thread_([this] { Body(); }) {}

CScriptedPeer::~CScriptedPeer() {
    {
        std::lock_guard lock(mutex_);
        // Body sees quit_ at its next turn, at most one 20 ms poll later, so the join returns soon
        // after.
        quit_ = true;
    }
    thread_.join();
}

void CScriptedPeer::Reply(const std::string& reply) {
    Reply(std::vector<std::uint8_t>(reply.begin(), reply.end()));
}

void CScriptedPeer::Reply(const std::vector<std::uint8_t>& reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(reply);
}

void CScriptedPeer::AnswerFrames(bool on) {
    std::lock_guard lock(mutex_);
    frames_ = on;
}

std::string CScriptedPeer::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

bool CScriptedPeer::WaitReceived(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Returns false when the count is not reached within 10 s. The predicate is checked under the
    // mutex that Body holds while appending.
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return received_.size() >= count; });
}

// Called with the mutex held after new bytes arrived.
void CScriptedPeer::Answer() {
    // Loops because one read may bring several complete commands; it returns as soon as the rest
    // is incomplete.
    for (;;) {
        const std::string pending = received_.substr(consumed_);
        std::size_t end = std::string::npos;
        if (frames_) {
            // A frame is complete when its delimiter, length, data and checksum are in.
            std::size_t start = pending.find('\x7E');
            if (start != std::string::npos && pending.size() >= start + 3) {
                // The length is two big-endian bytes after the delimiter. The frame spans the
                // delimiter, two length bytes, n data bytes and one checksum, so it ends at start
                // + n + 4. Example: a delimiter at 0 with length bytes 00 02 needs 6 bytes.
                std::size_t n = (static_cast<unsigned char>(pending[start + 1]) << 8) |
                                static_cast<unsigned char>(pending[start + 2]);
                if (pending.size() >= start + n + 4)
                    end = start + n + 4;
            }
        } else if (std::size_t cr = pending.find('\r'); cr != std::string::npos) {
            end = cr + 1;
        } else if (pending.size() == 3 && pending[0] == pending[1] && pending[1] == pending[2]) {
            end = 3;
        }
        if (end == std::string::npos)
            return;
        // The command is consumed even with no reply queued, so later replies go to later
        // commands.
        consumed_ += end;
        if (!replies_.empty()) {
            std::vector<std::uint8_t> reply = replies_.front();
            replies_.pop_front();
            if (!reply.empty())
                pty_.Write(reply);
        }
    }
}

void CScriptedPeer::Body() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (quit_)
                return;
        }
        pollfd p{pty_.MasterFd(), POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buffer[256];
        ssize_t n = ::read(pty_.MasterFd(), buffer, sizeof buffer);
        // Sleeping keeps the loop from spinning while poll keeps reporting the closed side.
        if (n <= 0) {
            // The program closed its side: wait for it to open the port again.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
        Answer();
        // Notifies after Answer, so a waiter sees the new bytes in received_ and any reply already
        // written.
        changed_.notify_all();
    }
}
