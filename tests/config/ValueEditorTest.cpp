// Value entry through the editor: selection, the editor a spec calls for, typed entries,
// choices and set strings, in both display bases.
#include "config/ValueEditor.h"

#include <gtest/gtest.h>

#include <sstream>

#include "config/ConfigView.h"
#include "config/HelpPane.h"
#include "config/ParameterModel.h"
#include "support/ScriptedHost.h"

namespace {

// Each parameter is a run of bracketed fields: command, default, name, spec and help. The "::"
// entry has two more numeric fields after its command. The spec kinds are E range, C choice list,
// S set string, B button and N no editor.
const char* const kDescriptor =
    "[Demo][Demo][24][A][10A5][1][0][4][Set]"
    "[H][Networking][Network help]"
    "[RO][3][Packetization Timeout][E;1-FF][RO help]"
    "[CC][0x2B][Command Sequence Character][E;0-0xFF][CC help]"
    "[BD][3][Interface Data Rate][C;1200;2400;4800;9600;19200;38400;57600;115200;230400;"
    "460800;921600][BD help]"
    "[NI][ ][Node Identifier][S;0;20;ASCII;][NI help]"
    "[KY][][Key][S;0;32;HEX;][KY help]"
    "[AS][][Scan][B;0][AS help]"
    "[FN][][Function][B;1][FN help]"
    "[VR][][Firmware Version][N][VR help]"
    "[::][0][2][0x12][Sleep Timer][N][Sleep help]";

// Remembers the last WriteEnabled call, so a test can tell whether taking an entry turned Write
// on.
class CWriteView : public CConfigView {
  public:
    void WriteEnabled(bool on) override { write = on; }
    bool write = false;
};

class Editor : public ::testing::Test {
  protected:
    // The write-allowed query always says yes, so only the entry's own rules decide whether it is
    // taken.
    void SetUp() override {
        std::stringbuf buffer(kDescriptor);
        SDescriptorContent content;
        ParseDescriptor(&buffer, {}, content);
        model.Load(content);
        editor.SetView(&view);
        editor.SetWriteAllowedQuery([] { return true; });
    }

    // Returns kNoTreeItem when no parameter has that command.
    TreeItemId Item(const std::string& command) const {
        for (const ModemParameter& p : model.Parameters())
            if (p.command == command)
                return p.treeItem;
        return kNoTreeItem;
    }
    // Throws instead of returning a reference when the command is missing.
    const ModemParameter& Param(const std::string& command) const {
        for (const ModemParameter& p : model.Parameters())
            if (p.command == command)
                return p;
        throw std::runtime_error("no parameter " + command);
    }
    std::string Label(const std::string& command) const {
        return model.Tree().Item(Item(command))->label;
    }
    Colour ColourOf(const std::string& command) const {
        return model.Tree().ColourOf(Item(command));
    }

    CScriptedHost host;
    CHostScope hostScope{host};
    CParameterModel model;
    CHelpPane help;
    CWriteView view;
    // Declared after the model and help pane it is given, so both exist when the editor is built.
    CValueEditor editor{model, help};
};

}  // namespace

TEST_F(Editor, EditorForEachSpec) {
    // The help for an E spec has the range added, in the current display base. The editor starts
    // in hexadecimal.
    SEditorRequest r = editor.Select(Item("RO"), true);
    EXPECT_EQ(r.kind, EditorKind::ValueEdit);
    EXPECT_EQ(r.editText, "");
    EXPECT_EQ(help.Text(), "RO help\r\n\r\nRANGE:1-FF");

    r = editor.Select(Item("BD"), true);
    ASSERT_EQ(r.kind, EditorKind::ChoiceList);
    ASSERT_EQ(r.choices.size(), 11u);
    // Choices are labelled with their index and value. The selection is -1 while BD has no value.
    EXPECT_EQ(r.choices[0], "0 - 1200");
    EXPECT_EQ(r.choices[10], "10 - 921600");
    EXPECT_EQ(r.choiceSelection, -1);
    EXPECT_EQ(help.Text(), "BD help");
    // In this model's order, index 3 is BD. The value "A" is hexadecimal for 10, so the eleventh
    // choice is selected.
    model.Parameters()[3].currentValue = "A";
    EXPECT_EQ(editor.ShowEditor().choiceSelection, 10);  // the eleventh entry

    r = editor.Select(Item("NI"), true);
    EXPECT_EQ(r.kind, EditorKind::SetButton);
    EXPECT_EQ(r.buttonCaption, "Set");
    EXPECT_EQ(editor.Select(Item("AS"), true).buttonCaption, "Scan");
    // The number after B chooses the action: 0 gives the scan, and 1 shows a message box with that
    // function's number.
    EXPECT_EQ(editor.PressSetButton(), ButtonAction::AccessPointScan);
    EXPECT_EQ(editor.Select(Item("FN"), true).buttonCaption, "Set");
    EXPECT_EQ(editor.PressSetButton(), ButtonAction::FunctionMessage);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Function 1");
    EXPECT_EQ(host.Messages()[0].caption, "KORVANE Function");
    EXPECT_EQ(editor.Select(Item("VR"), true).kind, EditorKind::None);

    // A group shows its help and no editor; so does any item while editors are not allowed.
    EXPECT_EQ(editor.Select(model.Parameters()[0].groupItem, true).kind, EditorKind::None);
    EXPECT_EQ(help.Text(), "Network help");
    EXPECT_EQ(editor.SelectedParameter(), nullptr);
    // With editors not allowed, the help has no range line, but the parameter is still selected.
    EXPECT_EQ(editor.Select(Item("RO"), false).kind, EditorKind::None);
    EXPECT_EQ(help.Text(), "RO help");
    EXPECT_NE(editor.SelectedParameter(), nullptr);
}

// Each step shows a rule. An out-of-range value such as hex "0" or "100" (0x100 > 0xFF) is still
// stored, but marked invalid and coloured red. A character outside the base, such as "1G", is
// refused and the old value stays. In decimal display "255" is stored as "FF" but labelled
// "(255)". CC's decimal display is a character, so "+" is stored as "2B".
TEST_F(Editor, TypedEntriesInBothBases) {
    struct Step {
        const char* command;
        bool hex;
        const char* typed;
        const char* value;  // stored after the entry
        int state;
        Colour colour;
        bool refused;
        const char* label;
    };
    const Step steps[] = {
        {"RO", true, "0", "0", kValueInvalid, kColourRed, false, "(0) RO - Packetization Timeout"},
        {"RO", true, "1a", "1A", kValueChanged, kColourOlive, false,
         "(1A) RO - Packetization Timeout"},
        {"RO", true, "1G", "1A", kValueChanged, kColourOlive, true,
         "(1A) RO - Packetization Timeout"},
        {"RO", true, "100", "100", kValueInvalid, kColourRed, false,
         "(100) RO - Packetization Timeout"},
        {"RO", false, "255", "FF", kValueChanged, kColourOlive, false,
         "(255) RO - Packetization Timeout"},
        {"RO", false, "1A", "FF", kValueChanged, kColourOlive, true,
         "(255) RO - Packetization Timeout"},
        {"RO", false, "0", "0", kValueInvalid, kColourRed, false, "(0) RO - Packetization Timeout"},
        {"CC", false, "+", "2B", kValueChanged, kColourOlive, false,
         "(+) CC - Command Sequence Character"},
        {"CC", true, "2D", "2D", kValueChanged, kColourOlive, false,
         "(2D) CC - Command Sequence Character"},
        {"CC", true, "-", "2D", kValueChanged, kColourOlive, true,
         "(2D) CC - Command Sequence Character"},
    };
    for (const Step& s : steps) {
        editor.SetHexDisplay(s.hex, "");
        editor.Select(Item(s.command), true);
        // Write is reset before each entry, so the check sees only that entry's effect.
        view.write = false;
        const SEntryResult result = editor.ApplyEntry(s.typed);
        EXPECT_EQ(result.refused, s.refused) << s.typed;
        EXPECT_EQ(result.taken, !s.refused) << s.typed;
        EXPECT_EQ(view.write, !s.refused) << s.typed;
        const ModemParameter& p = Param(s.command);
        EXPECT_EQ(p.currentValue, s.value) << s.typed;
        EXPECT_EQ(p.valueState, s.state) << s.typed;
        EXPECT_EQ(ColourOf(s.command), s.colour) << s.typed;
        EXPECT_EQ(Label(s.command), s.label) << s.typed;
    }
}

TEST_F(Editor, RefusedEntryPutsTheSavedTextBack) {
    editor.SetHexDisplay(false, "");
    editor.Select(Item("RO"), true);
    // Decimal "25" is taken and stored as hexadecimal "19". The typed text is saved so a refused
    // entry can put it back.
    ASSERT_TRUE(editor.ApplyEntry("25").taken);
    EXPECT_EQ(editor.SavedEditText(), "25");
    const SEntryResult refused = editor.ApplyEntry("25x");
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.editText, "25");
    EXPECT_EQ(Param("RO").currentValue, "19");  // still 25 in hexadecimal
    // Nothing typed, or the same text in hexadecimal display, changes nothing.
    EXPECT_FALSE(editor.ApplyEntry("").taken);
    // Changing the base converts the saved text as well, so "25" becomes "19". Typing that same
    // text is not counted as a change, and the help range follows the base.
    editor.SetHexDisplay(true, "25");
    EXPECT_EQ(editor.SavedEditText(), "19");
    EXPECT_FALSE(editor.ApplyEntry("19").taken);
    EXPECT_EQ(help.Text(), "RO help\r\n\r\nRANGE:1-FF");
    editor.SetHexDisplay(false, "19");
    EXPECT_EQ(help.Text(), "RO help\r\n\r\nRANGE:1-255");
}

TEST_F(Editor, EditTextOfTheSelectedValue) {
    model.Parameters()[2].currentValue = "2B";  // CC
    model.Parameters()[1].currentValue = "FF";  // RO
    EXPECT_EQ(editor.Select(Item("RO"), true).editText, "FF");
    EXPECT_EQ(editor.Select(Item("CC"), true).editText, "2B");
    // SetHexDisplay returns the given edit text in the new base: "FF" becomes "255" and back.
    EXPECT_EQ(editor.SetHexDisplay(false, "FF"), "255");
    EXPECT_EQ(editor.Select(Item("RO"), true).editText, "255");
    EXPECT_EQ(editor.Select(Item("CC"), true).editText, "+");
    EXPECT_EQ(editor.SetHexDisplay(true, "255"), "FF");
}

TEST_F(Editor, ChoicesAndTheirClearing) {
    editor.Select(Item("BD"), true);
    // A choice is stored as its index in hexadecimal, so index 10 becomes "A".
    editor.ApplyChoice(10);
    EXPECT_EQ(Param("BD").currentValue, "A");
    EXPECT_EQ(Param("BD").valueState, kValueChanged);
    EXPECT_EQ(ColourOf("BD"), kColourOlive);
    EXPECT_EQ(Label("BD"), "(A) BD - Interface Data Rate");
    EXPECT_TRUE(view.write);
    // Clearing empties the value and resets its state, colour and label as if it had never been
    // set.
    editor.ClearChoice();
    EXPECT_EQ(Param("BD").currentValue, "");
    EXPECT_EQ(Param("BD").valueState, kValueUnchanged);
    EXPECT_EQ(ColourOf("BD"), kSystemTextColour);
    EXPECT_EQ(Label("BD"), "BD - Interface Data Rate");
}

TEST_F(Editor, SetStrings) {
    editor.Select(Item("KY"), true);
    // The entry is built from the selected parameter's spec and value. Its Result applies the
    // even-length rule, so "ABC" is stored as "0ABC".
    CSetStringEntry entry = editor.StringEntry();
    EXPECT_EQ(entry.Title(), "Set Hex String");
    entry.SetText("ABC");
    editor.ApplySetString(entry.Result());
    EXPECT_EQ(Param("KY").currentValue, "0ABC");
    EXPECT_EQ(Param("KY").valueState, kValueChanged);
    EXPECT_EQ(ColourOf("KY"), kColourOlive);
    EXPECT_EQ(Label("KY"), "(0ABC) KY - Key");
    // An empty string puts KY back to the system text colour.
    editor.ApplySetString("");
    EXPECT_EQ(ColourOf("KY"), kSystemTextColour);

    editor.Select(Item("NI"), true);
    EXPECT_EQ(editor.StringEntry().Title(), "Set String");
    // The next StringEntry starts from NI's current value, which is empty at first and "Bench 7"
    // after the set.
    EXPECT_EQ(editor.StringEntry().Text(), "");
    editor.ApplySetString("Bench 7");
    EXPECT_EQ(Label("NI"), "(Bench 7) NI - Node Identifier");
    EXPECT_EQ(editor.StringEntry().Text(), "Bench 7");
}

TEST_F(Editor, SelectionDoesNotOutliveAReload) {
    editor.Select(Item("RO"), true);
    ASSERT_NE(editor.SelectedParameter(), nullptr);
    std::stringbuf buffer(kDescriptor);
    SDescriptorContent content;
    ParseDescriptor(&buffer, {}, content);
    model.Load(content);
    // Loading the model again drops the editor's selection. A later entry is not taken, and the
    // reloaded RO stays empty.
    EXPECT_EQ(editor.SelectedParameter(), nullptr);
    EXPECT_FALSE(editor.ApplyEntry("5").taken);
    EXPECT_EQ(Param("RO").currentValue, "");
}
