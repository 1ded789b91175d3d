// Value entry on the Modem Configuration tab: the selected parameter, the editor its spec
// calls for, and taking typed values, list choices and set strings into the parameter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/ModemParameter.h"
#include "config/SetStringEntry.h"
#include "config/ValueRules.h"

class CConfigView;
class CHelpPane;
class CParameterModel;

// The editor the window shows for the selected parameter.
struct SEditorRequest {
    EditorKind kind = EditorKind::None;
    std::vector<std::string> choices;  // "0 - OFF", "1 - ON", ...
    int choiceSelection = -1;
    std::string editText;       // value edit text, shown all selected
    std::string buttonCaption;  // "Set" or "Scan"
};

struct SEntryResult {
    bool taken = false;    // the parameter took the text (olive, or red when invalid)
    bool refused = false;  // the character rule refused it: editText goes back, caret at end
    std::string editText;
};

class CValueEditor {
  public:
    CValueEditor(CParameterModel& model, CHelpPane& help);

    void SetView(CConfigView* view) { view_ = view; }
    // Write is enabled after an entry only while this says a descriptor is selected.
    void SetWriteAllowedQuery(std::function<bool()> query) { writeAllowed_ = std::move(query); }

    // A tree item was selected: the help pane shows its help text; for a parameter with
    // editors allowed (no operation running, not verifying) its editor.
    SEditorRequest Select(TreeItemId item, bool editorsAllowed);
    void ClearSelection();
    // nullptr when nothing (or a group) is selected or the tree was rebuilt since.
    const ModemParameter* SelectedParameter() const;
    SEditorRequest ShowEditor();

    bool ValidateEntry(const std::string& text) const;
    // Every change of the value edit's text.
    SEntryResult ApplyEntry(const std::string& editText);
    // A value list entry was chosen.
    void ApplyChoice(int index);
    // The value list's text was erased.
    void ClearChoice();

    // The button beside a "S" or "B" parameter; "B;1" shows its message here.
    ButtonAction PressSetButton();
    // The set-string dialog's logic for the selected parameter.
    CSetStringEntry StringEntry() const;
    // The dialog's OK with its result.
    void ApplySetString(const std::string& value);

    // "Show Hexadecimal" changed: relabels and returns the value edit's text in the new base.
    std::string SetHexDisplay(bool hex, const std::string& editText);

    const std::string& SavedEditText() const { return savedEditText_; }

    // Escape in an editor: the selected parameter gets back the value, state and colour it
    // had when it was selected.
    void CancelEntry();
    // True once the user changed a value; forgotten when the values were written, saved or
    // replaced.
    bool Edited() const { return edited_; }
    void ForgetEdits() { edited_ = false; }

  private:
    ModemParameter* Selected();
    void RefreshHelp();
    void Changed(Colour colour, int state);

    CParameterModel& model_;
    CHelpPane& help_;
    CConfigView* view_ = nullptr;
    std::function<bool()> writeAllowed_;
    TreeItemId item_ = kNoTreeItem;
    std::size_t record_ = 0;
    std::uint64_t generation_ = 0;
    std::string savedEditText_;
    bool edited_ = false;
    // The selected parameter as it was when selected, for CancelEntry.
    std::string originalValue_;
    int originalState_ = kValueUnchanged;
    Colour originalColour_ = kSystemTextColour;
};
