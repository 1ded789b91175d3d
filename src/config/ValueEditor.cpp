// Value entry.
#include "config/ValueEditor.h"

#include "common/Host.h"
#include "common/Text.h"
#include "config/ConfigView.h"
#include "config/DescriptorNumbers.h"
#include "config/HelpPane.h"
#include "config/ParameterModel.h"
#include "config/ValueEntry.h"

// Keeps references to the model and help pane, so both must outlive the editor.
CValueEditor::CValueEditor(CParameterModel& model, CHelpPane& help) : model_(model), help_(help) {}

// Editors are hidden and item_ is reset first, so a failed lookup leaves nothing selected. The
// value, state and colour are captured for CancelEntry.
SEditorRequest CValueEditor::Select(TreeItemId item, bool editorsAllowed) {
    if (view_)
        view_->EditorsHidden();
    item_ = kNoTreeItem;
    const STreeItem* treeItem = model_.Tree().Item(item);
    // A missing item or a record index past the parameter list returns an empty request, and the
    // selection stays cleared.
    if (!treeItem || treeItem->record >= model_.Parameters().size())
        return {};
    item_ = item;
    record_ = treeItem->record;
    // If the model's generation changes later (the tree is rebuilt), SelectedParameter returns
    // nullptr, so stale record indexes are never used.
    generation_ = model_.Generation();
    savedEditText_.clear();
    const ModemParameter& selected = model_.Parameters()[record_];
    originalValue_ = selected.currentValue;
    originalState_ = selected.valueState;
    originalColour_ = model_.ColourOf(record_);
    // Help is shown even when no editor is allowed or the item has no parameter.
    help_.Set(selected.helpText);
    if (!SelectedParameter() || !editorsAllowed)
        return {};
    return ShowEditor();
}

void CValueEditor::ClearSelection() {
    item_ = kNoTreeItem;
    savedEditText_.clear();
}

const ModemParameter* CValueEditor::SelectedParameter() const {
    if (item_ == kNoTreeItem || generation_ != model_.Generation())
        return nullptr;
    return model_.ParameterOfItem(item_);
}

ModemParameter* CValueEditor::Selected() {
    return SelectedParameter() ? &model_.Parameters()[record_] : nullptr;
}

SEditorRequest CValueEditor::ShowEditor() {
    SEditorRequest request;
    const ModemParameter* p = SelectedParameter();
    if (!p)
        return request;
    // The editor kind depends only on the spec's first letter.
    request.kind = EditorForSpec(p->valueSpec);
    switch (request.kind) {
        case EditorKind::ChoiceList: {
            const std::vector<std::string> items = ChoiceItems(p->valueSpec);
            // The stored value is the choice index in hexadecimal, so "A" selects item 10. The
            // empty-value check keeps an unset parameter from selecting item 0.
            const std::uint64_t chosen = ReadHexNumber(p->currentValue);
            for (std::size_t i = 0; i < items.size(); ++i) {
                request.choices.push_back(Format("%d - ", static_cast<int>(i)) + items[i]);
                if (!p->currentValue.empty() && chosen == i)
                    request.choiceSelection = static_cast<int>(i);
            }
            break;
        }
        case EditorKind::ValueEdit:
            // Appends the range to the help text that Select has just set.
            help_.Append("\r\n\r\nRANGE:" + RangeText(p->valueSpec, model_.HexDisplay()));
            request.editText = ValueToEditText(p->currentValue, model_.HexDisplay(), p->command);
            // savedEditText_ is the text restored to the edit when a later entry is refused by the
            // character rule.
            savedEditText_ = request.editText;
            break;
        case EditorKind::SetButton:
            request.buttonCaption = SetButtonCaption(p->valueSpec);
            break;
        case EditorKind::None:
            break;
    }
    return request;
}

bool CValueEditor::ValidateEntry(const std::string& text) const {
    const ModemParameter* p = SelectedParameter();
    return p && ::ValidateEntry(p->valueSpec, p->command, text, model_.HexDisplay());
}

SEntryResult CValueEditor::ApplyEntry(const std::string& editText) {
    SEntryResult result;
    ModemParameter* p = Selected();
    // The text is upper-cased so hexadecimal entries compare with the stored upper-case value.
    const std::string text = ToUpper(editText);
    if (!p || text.empty())
        return result;
    const bool hex = model_.HexDisplay();
    // In hexadecimal display, typing the stored value again changes nothing and does not mark the
    // parameter as changed.
    if (hex && text == p->currentValue)
        return result;
    const std::string previous = p->currentValue;
    // The value is stored before the character check. In decimal display the entry is converted to
    // hexadecimal text, so "255" becomes "FF".
    p->currentValue = hex ? text : DecimalEntryToValue(text, p->name == kCommandSequenceCharacter);
    p->valueState = kValueChanged;
    if (!AcceptNumberText(text, hex, p->name)) {
        // The value before the entry comes back (in its stored form, whatever the base).
        p->currentValue = previous;
        model_.RefreshLabels(false);
        result.refused = true;
        result.editText = savedEditText_;
        return result;
    }
    // Range or length validity decides the outcome: olive with changed state, or red with invalid
    // state. The value is kept either way.
    const bool valid = ::ValidateEntry(p->valueSpec, p->command, text, hex);
    Changed(valid ? kColourOlive : kColourRed, valid ? kValueChanged : kValueInvalid);
    RefreshHelp();
    // Saves the text as typed, not upper-cased, so a refusal restores exactly what the user last
    // had.
    savedEditText_ = editText;
    result.taken = true;
    return result;
}

void CValueEditor::ApplyChoice(int index) {
    ModemParameter* p = Selected();
    if (!p || index < 0)
        return;
    // Stores the index as upper-case hexadecimal (12 becomes "C"), the same form ShowEditor reads
    // back to select the item.
    p->currentValue = Format("%X", static_cast<unsigned>(index));
    Changed(kColourOlive, kValueChanged);
}

void CValueEditor::CancelEntry() {
    ModemParameter* p = Selected();
    if (!p)
        return;
    // Restores the snapshot taken in Select; edited_ stays as it was.
    p->currentValue = originalValue_;
    p->valueState = originalState_;
    model_.SetColour(record_, originalColour_);
    model_.RefreshLabels(false);
    savedEditText_.clear();
}

// An erased choice still counts as an edit. The value becomes empty, with unchanged state and the
// system text colour.
void CValueEditor::ClearChoice() {
    ModemParameter* p = Selected();
    if (!p)
        return;
    edited_ = true;
    p->currentValue.clear();
    p->valueState = kValueUnchanged;
    model_.SetColour(record_, kSystemTextColour);
    model_.RefreshLabels(false);
}

ButtonAction CValueEditor::PressSetButton() {
    const ModemParameter* p = SelectedParameter();
    // With nothing selected, the empty spec yields the SetString action.
    const ButtonAction action = ButtonActionForSpec(p ? p->valueSpec : std::string());
    // The message appears only for a button spec whose action is FunctionMessage.
    if (p && TypeOfSpec(p->valueSpec) == SpecType::Button &&
        action == ButtonAction::FunctionMessage)
        Host().MessageBox("Function 1", "KORVANE Function");
    return action;
}

CSetStringEntry CValueEditor::StringEntry() const {
    const ModemParameter* p = SelectedParameter();
    // With nothing selected, the entry gets an empty spec and value.
    return p ? CSetStringEntry(p->valueSpec, p->currentValue) : CSetStringEntry("", "");
}

void CValueEditor::ApplySetString(const std::string& value) {
    ModemParameter* p = Selected();
    if (!p)
        return;
    edited_ = true;
    p->currentValue = value;
    p->valueState = kValueChanged;
    // An empty result gets the system colour, but the state is still marked changed.
    model_.SetColour(record_, value.empty() ? kSystemTextColour : kColourOlive);
    model_.RefreshLabels(false);
}

std::string CValueEditor::SetHexDisplay(bool hex, const std::string& editText) {
    model_.SetHexDisplay(hex);
    // The edit text is converted whatever is selected. Help and savedEditText_ are updated only
    // when the selected parameter uses the value edit.
    const std::string converted = ConvertEditText(editText, hex);
    const ModemParameter* p = SelectedParameter();
    if (p && EditorForSpec(p->valueSpec) == EditorKind::ValueEdit) {
        RefreshHelp();
        savedEditText_ = converted;
    }
    return converted;
}

// Rebuilds the help from the parameter's own text rather than appending, so repeated calls never
// stack RANGE lines.
void CValueEditor::RefreshHelp() {
    const ModemParameter* p = SelectedParameter();
    if (!p)
        return;
    std::string text = p->helpText;
    if (EditorForSpec(p->valueSpec) == EditorKind::ValueEdit)
        text += "\r\n\r\nRANGE:" + RangeText(p->valueSpec, model_.HexDisplay());
    help_.Set(std::move(text));
}

// Shared by every accepted change. Write is enabled only when a query has been set and it returns
// true.
void CValueEditor::Changed(Colour colour, int state) {
    ModemParameter* p = Selected();
    if (!p)
        return;
    edited_ = true;
    p->valueState = state;
    model_.SetColour(record_, colour);
    model_.RefreshLabels(false);
    if (view_)
        view_->WriteEnabled(writeAllowed_ && writeAllowed_());
}
