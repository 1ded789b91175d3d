// The device side of a pty for exchange tests: records what the program sent and, each
// time a trigger arrives (a CR ending a command line, or a set number of bytes), answers
// with the next scripted reply.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/PtyPair.h"

class CScriptedPeer {
  public:
    CScriptedPeer();
    ~CScriptedPeer();

    const std::string& SlavePath() const { return pty_.SlavePath(); }

    // The reply sent when the next command line (ended by CR) or escape sequence
    // ("+++"-style: three equal bytes without CR) arrives. An empty reply sends nothing.
    void Reply(const std::string& reply);
    void Reply(const std::vector<std::uint8_t>& reply);
    // Answers each complete API frame that arrives with the next reply instead.
    void AnswerFrames(bool on);
    // Everything the program sent so far.
    std::string Received();
    // Waits until at least count bytes arrived (generous bound).
    bool WaitReceived(std::size_t count);
    void WriteNow(const std::string& bytes) { pty_.Write(bytes); }

  private:
    void Body();
    void Answer();

    CPtyPair pty_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> replies_;
    std::string received_;
    std::size_t consumed_ = 0;  // start of the command not yet answered
    bool frames_ = false;
    bool quit_ = false;
    std::thread thread_;
};
