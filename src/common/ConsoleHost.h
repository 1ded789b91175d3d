// Host for runs without a window: messages go to stderr and no question ever blocks;
// each question gets the answer that lets an unattended run go on safely.
#pragma once

#include <cstdio>

#include "common/Host.h"

class CConsoleHost : public CHost {
  public:
    explicit CConsoleHost(std::FILE* stream = stderr) : stream_(stream) {}

    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void DispatchEvents() override {}
    void SetWaitCursor(bool) override {}
    std::unique_ptr<CMessageWindow> CreateMessageWindow(const std::string& title,
                                                        bool fullSize) override;

    // The answer an unattended run gives: OK to a notice, otherwise the refusing choice
    // (No, Cancel), so nothing is retried for ever and nothing risky is agreed to.
    static MsgAnswer DefaultAnswer(MsgButtons buttons);

  private:
    std::FILE* stream_;
};
