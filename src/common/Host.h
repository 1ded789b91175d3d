// The one seam through which the core reaches whatever hosts it: message boxes, message
// windows, dispatch of pending events, and the wait cursor. The GUI, the console and tests
// implement it.
#pragma once

#include <memory>
#include <string>

#include "common/MessageWindow.h"

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry };

class CHost {
  public:
    virtual ~CHost() = default;

    // Shows a message and returns the button the user chose.
    virtual MsgAnswer MessageBox(const std::string& text, const std::string& caption,
                                 MsgButtons buttons = MsgButtons::Ok,
                                 MsgIcon icon = MsgIcon::None) = 0;

    // Lets the host handle pending window events during a long operation.
    virtual void DispatchEvents() = 0;

    virtual void SetWaitCursor(bool on) = 0;

    // Creates and shows a modeless message window; half height unless fullSize.
    virtual std::unique_ptr<CMessageWindow> CreateMessageWindow(const std::string& title,
                                                                bool fullSize) = 0;
};

// Dispatches pending events, then pauses briefly: for loops that wait on the user.
void DispatchAndIdle();

// The host of the process. Until one is set, a console host that asks no questions is used.
CHost& Host();
void SetHost(CHost* host);

// Installs a host for the lifetime of the scope and restores the previous one after it.
class CHostScope {
  public:
    explicit CHostScope(CHost& host);
    ~CHostScope();
    CHostScope(const CHostScope&) = delete;
    CHostScope& operator=(const CHostScope&) = delete;

  private:
    CHost* previous_;
};
