// What the terminal logic tells the window that shows it.
#pragma once

#include <string>

#include "common/Output.h"
#include "terminal/PaneText.h"

inline constexpr Colour kReceivedColour = RgbColour(255, 0, 0);
inline constexpr Colour kSentColour = RgbColour(0, 0, 255);

class CTerminalView {
  public:
    virtual ~CTerminalView() = default;
    // Called on the receive worker: the window should call CTerminal::Drain on its own
    // thread soon. Calls are coalesced: there is one per batch of work.
    virtual void Wake() = 0;

    virtual void AppendToPane(PaneKind pane, const std::string& text, Colour colour) = 0;
    // Both panes emptied and their character format reset.
    virtual void ClearPanes() = 0;
    // "Rx: %d bytes", or empty to clear the status line.
    virtual void ShowStatus(const std::string& text) = 0;
    // The port opened or closed: button text, panes and composers enabled, lamps.
    virtual void PortStateChanged() = 0;
    // New CTS, DSR or CD levels.
    virtual void LinesChanged() = 0;
    // The device went away (on) or came back (off): while on, the window calls
    // CTerminal::RetryDevice now and then.
    virtual void WaitingForDevice(bool /*on*/) {}
};
