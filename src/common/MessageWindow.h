// A small modeless message window: a text, a "Retry" and a "Cancel" button whose presses
// set flags that the owner polls while it keeps working and dispatching events.
#pragma once

#include <string>

class CMessageWindow {
  public:
    virtual ~CMessageWindow() = default;

    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void ShowCancel(bool show) = 0;
    virtual void ShowRetry(bool show) = 0;
    virtual void SetCancelText(const std::string& text) = 0;

    virtual bool RetryPressed() const = 0;
    virtual bool ClosePressed() const = 0;
    virtual void ClearRetry() = 0;
    virtual void ClearClose() = 0;
};
