// Host for a run that shows a window but must never wait for a click: message boxes become a
// shown text and a line on stderr, everything else goes to the window's own host.
#pragma once

#include <cstdio>
#include <functional>

#include "common/Host.h"

class CUnattendedHost : public CHost {
  public:
    using ShowText = std::function<void(const std::string& text)>;

    CUnattendedHost(CHost& inner, ShowText show, std::FILE* stream = stderr)
        : inner_(inner), show_(std::move(show)), stream_(stream) {}

    // Shows the text, writes it to the stream and answers as an unattended run does.
    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void DispatchEvents() override { inner_.DispatchEvents(); }
    void SetWaitCursor(bool on) override { inner_.SetWaitCursor(on); }
    std::unique_ptr<CMessageWindow> CreateMessageWindow(const std::string& title,
                                                        bool fullSize) override;

  private:
    CHost& inner_;
    ShowText show_;
    std::FILE* stream_;
};
