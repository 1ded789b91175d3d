// Reads the verdict of a Test / Query that runs inside a click: the result window is read and
// closed once it holds a verdict; any other message window (the Action Required prompt of a
// modem that does not answer) fails the test with its text and is closed, so the run ends
// instead of waiting for a user.
#pragma once

#include <QTimer>
#include <functional>
#include <string>

class CMessageDlg;

class CTestQueryWatch {
  public:
    // onVerdict sees the result window before it is closed (for a screenshot).
    explicit CTestQueryWatch(std::function<void(CMessageDlg*)> onVerdict = {});
    CTestQueryWatch(const CTestQueryWatch&) = delete;
    CTestQueryWatch& operator=(const CTestQueryWatch&) = delete;

    const std::string& Verdict() const { return verdict_; }
    const std::string& Title() const { return title_; }

  private:
    QTimer poll_;
    std::string verdict_;
    std::string title_;
};
