// What the Modem Configuration tab's logic tells its window: the window implements the
// calls it needs and reads the texts, lists and item styles back from the logic objects.
#pragma once

#include <string>

#include "config/ModemParameter.h"

class CConfigView {
  public:
    virtual ~CConfigView() = default;

    // The tree was emptied (and is then filled again item by item).
    virtual void TreeReset() {}
    virtual void TreeItemAdded(TreeItemId) {}
    // Label, colour or font of an item changed.
    virtual void TreeItemChanged(TreeItemId) {}
    virtual void TreeSelectionCleared() {}
    virtual void TreeToolTipsEnabled() {}

    virtual void HelpTextChanged(const std::string&) {}
    virtual void ModemLabelChanged(const std::string&) {}
    // The Modem, Function Set or Version list, a selection or an enabled state changed.
    virtual void ListsChanged() {}
    // Function Set list and "Always Update Firmware" box (cleared when disabled).
    virtual void FirmwareChoiceEnabled(bool) {}
    virtual void WriteEnabled(bool) {}
    // Value edit, value list and Set button are hidden.
    virtual void EditorsHidden() {}

    // The tab's operation state changed: buttons enabled, status text, progress bar
    // (read them back from CAdvancedConfigure).
    virtual void OperationStateChanged() {}
    // The progress bar moved.
    virtual void ProgressChanged() {}
};
