// The services the main window offers its pages.
#pragma once

#include <cstdint>
#include <string>

#include "common/Output.h"

class CMainDlg {
  public:
    virtual ~CMainDlg() = default;
    // Clears the main output window and shows the text in the colour.
    virtual void ShowOutput(const std::string& text, Colour colour) = 0;
    virtual void ShowReceivePage() = 0;
    // Pages lock the tabs during long operations.
    virtual void EnableTabs(bool enable) = 0;
    virtual void ShowTerminalTab() = 0;
    virtual void SetLoopBack(bool loopBack) = 0;
    // Loads a rich-text file into the output window; false when it cannot be opened.
    virtual bool ShowHelpFile(const std::string& fileName, bool clear) = 0;
    virtual void ShowModemVersion(std::uint32_t version) = 0;
    virtual void RefreshPortStatus() = 0;
    virtual void ShowModemStatus(const std::string& text) = 0;
};
