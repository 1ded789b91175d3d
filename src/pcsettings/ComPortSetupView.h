// What the PC Settings logic tells the window that shows it: which part to draw again.
#pragma once

class CComPortSetupView {
  public:
    virtual ~CComPortSetupView() = default;
    // The port list entries or the selected entry changed.
    virtual void PortListChanged() = 0;
    // A serial, command-mode or API value changed.
    virtual void ValuesChanged() = 0;
    // The "User Com Ports" list box, its selection or the shown page changed.
    virtual void PagesChanged() = 0;
};
