// The parameter model: tree built from a descriptor, colouring after a read, the non-AT
// block, Show Defaults, Clear Parameters and the command lists.
#include "config/ParameterModel.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// One descriptor with no separators between its tokens. ID comes before any category. CH has a hex
// default, NI an ASCII default of one blank, PL a choice spec, KY a HEX string with no default, VR
// spec N, and "()" is a profile note. The three "::" records sit at offsets 0, 4 and 6 with byte
// counts 2, 2 and 1, inside a header block size of 8. A CHECKSUM record ends the list.
const char* const kDescriptor =
    "[Demo][Demo][24][A][10A5][1][0][8][Set]"
    "[ID][0][Before Any Category][E;0-FFFF][h]"
    "[H][Networking][h]"
    "[L][Global][h]"
    "[CH][0x0C][Channel][E;0x0B-0x1A][h]"
    "[L][Addressing][h]"
    "[NI][ ][Node Identifier][S;0;20;ASCII;][h]"
    "[H][Radio][h]"
    "[PL][4][Power Level][C;A;B;C;D;E][h]"
    "[KY][][Key][S;0;32;HEX;][h]"
    "[VR][][Firmware Version][N][h]"
    "[()][][Profile Note][S;0;40;ASCII;][h]"
    "[H][Block][h]"
    "[::][0][2][0x12][Sleep Timer][N][h]"
    "[::][4][2][0x1234][Hop Period][E;0-FFFF][h]"
    "[::][6][1][5][Read Only][N][h]"
    "[CHECKSUM][0][0x7FFB][0x7FFC][2]";

// Parses kDescriptor from memory, optionally with carried values; the result code is not checked
// here.
SDescriptorContent Content(const CarriedValues& carried = {}) {
    std::stringbuf buffer(kDescriptor);
    SDescriptorContent content;
    ParseDescriptor(&buffer, carried, content);
    return content;
}

class Model : public ::testing::Test {
  protected:
    void SetUp() override { model.Load(Content()); }

    // Matches command or name and returns the first hit. Categories have no command and the three
    // "::" records share one, so both are found by name. A missing record throws, which gtest
    // reports as a failure of the test.
    std::size_t Index(const std::string& commandOrName) const {
        const auto& p = model.Parameters();
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i].command == commandOrName || p[i].name == commandOrName)
                return i;
        throw std::runtime_error("no record " + commandOrName);
    }
    const ModemParameter& Param(const std::string& commandOrName) const {
        return model.Parameters()[Index(commandOrName)];
    }
    std::string Label(const std::string& commandOrName) const {
        const ModemParameter& p = Param(commandOrName);
        // Falls back to groupItem when treeItem is zero, as category records hold their item in
        // groupItem.
        return model.Tree().Item(p.treeItem ? p.treeItem : p.groupItem)->label;
    }
    Colour ColourOf(const std::string& commandOrName) const {
        return model.ColourOf(Index(commandOrName));
    }

    CParameterModel model;
};

}  // namespace

// Records before any category sit at the root, as do categories. Sub-categories go under the
// latest category. Parameters go under the latest sub-category since that category, or else under
// the category itself. AT labels read "command - name", while "::" and "()" records show only the
// name. The checksum record stays last with no tree item, and ParameterOfItem returns null for a
// group item. Networking's two children are the sub-categories Global and Addressing.
TEST_F(Model, TreeFollowsCategoriesAndSubCategories) {
    const CParameterTree& tree = model.Tree();
    const auto parentLabel = [&](const std::string& which) -> std::string {
        const ModemParameter& p = Param(which);
        const STreeItem* item = tree.Item(p.treeItem ? p.treeItem : p.groupItem);
        const STreeItem* parent = tree.Item(item->parent);
        return parent ? parent->label : "(root)";
    };
    EXPECT_EQ(parentLabel("ID"), "(root)");
    EXPECT_EQ(parentLabel("Networking"), "(root)");
    EXPECT_EQ(parentLabel("Global"), "Networking");
    EXPECT_EQ(parentLabel("CH"), "Global");
    EXPECT_EQ(parentLabel("NI"), "Addressing");
    EXPECT_EQ(parentLabel("PL"), "Radio");  // a category clears the sub-category
    EXPECT_EQ(parentLabel("Sleep Timer"), "Block");
    EXPECT_EQ(tree.Item(Param("Radio").groupItem)->image, TreeImage::Group);
    EXPECT_EQ(tree.Item(Param("PL").treeItem)->image, TreeImage::Parameter);
    EXPECT_EQ(tree.Children(Param("Networking").groupItem).size(), 2u);
    EXPECT_EQ(Label("CH"), "CH - Channel");
    EXPECT_EQ(Label("Sleep Timer"), "Sleep Timer");
    EXPECT_EQ(Label("()"), "Profile Note");
    EXPECT_EQ(Param("Block").kind, RecordKind::Category);
    EXPECT_EQ(model.Checksum().width, 2u);
    EXPECT_EQ(model.NonAtCount(), 3);
    EXPECT_EQ(model.Header().nonAtBlockSize, 8);
    EXPECT_EQ(model.Parameters().back().kind, RecordKind::Checksum);
    EXPECT_EQ(model.Parameters().back().treeItem, kNoTreeItem);
    const ModemParameter* pl = model.ParameterOfItem(Param("PL").treeItem);
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(pl->command, "PL");
    EXPECT_EQ(model.ParameterOfItem(Param("Radio").groupItem), nullptr);
}

// SaveCurrentValues feeds the next load as carried values. CH keeps "0F" and is shown olive with
// the value in its label. VR, with spec N, and the "::" record are not carried. PL was never set
// and stays in the system colour.
TEST_F(Model, CarriedValuesAreOlive) {
    model.Parameters()[Index("CH")].currentValue = "0F";
    model.Parameters()[Index("VR")].currentValue = "10A5";       // "N": read again
    model.Parameters()[Index("Hop Period")].currentValue = "1";  // non-AT: read again
    model.Load(Content(model.SaveCurrentValues()));
    EXPECT_EQ(Param("CH").currentValue, "0F");
    EXPECT_EQ(ColourOf("CH"), kColourOlive);
    EXPECT_EQ(Label("CH"), "(0F) CH - Channel");
    EXPECT_EQ(Param("VR").currentValue, "");
    EXPECT_EQ(Param("Hop Period").currentValue, "");
    EXPECT_EQ(ColourOf("PL"), kSystemTextColour);
}

// The cases run in order on the same parameters, and each reply replaces the last. A reply is
// compared with the default as text, so "C" differs from "0C" and turns blue. "ERROR" is invalid
// and red, "OK" clears the value and leaves it uncompared, and an empty reply sets nothing. Spec N
// is never compared. NI's single blank equals its default and turns green.
TEST_F(Model, ColouringAfterARead) {
    struct Case {
        const char* command;
        const char* reply;
        const char* value;
        int state;
        Colour colour;
    };
    const Case cases[] = {
        {"CH", "0C", "0C", kValueUnchanged, kColourGreen},  // equals the default "0C"
        {"CH", "C", "C", kValueUnchanged, kColourBlue},     // compared as text
        {"CH", "ERROR", "ERROR", kValueInvalid, kColourRed},
        {"CH", "OK", "", kValueUncompared, kSystemTextColour},
        {"CH", "", "", kValueUnchanged, kSystemTextColour},  // no reply is no value
        {"VR", "10A5", "10A5", kValueUncompared, kSystemTextColour},
        {"VR", "ERROR", "ERROR", kValueInvalid, kColourRed},
        {"NI", " ", " ", kValueUnchanged, kColourGreen},
        {"NI", "Node 7", "Node 7", kValueUnchanged, kColourBlue},
    };
    for (const Case& c : cases) {
        model.ApplyReadReply(Index(c.command), c.reply);
        EXPECT_EQ(Param(c.command).currentValue, c.value) << c.command << " " << c.reply;
        EXPECT_EQ(Param(c.command).valueState, c.state) << c.command << " " << c.reply;
        EXPECT_EQ(ColourOf(c.command), c.colour) << c.command << " " << c.reply;
    }

    std::vector<_ModemCommand> list = model.BuildReadList();
    for (_ModemCommand& entry : list)
        entry.value = entry.command.empty() ? "OK" : "7";
    // Set after the list was filled, so its entry still carries "7", yet the value stays "kept".
    model.Parameters()[Index("()")].currentValue = "kept";
    model.ApplyReadReplies(list);
    EXPECT_EQ(Label("PL"), "(7) PL - Power Level");
    EXPECT_EQ(ColourOf("PL"), kColourBlue);
    EXPECT_EQ(ColourOf("Radio"), kSystemTextColour);
    EXPECT_EQ(Param("()").currentValue, "kept");  // never read
    // The read list has no "::" entries, so the reply pass leaves Sleep Timer untouched.
    EXPECT_EQ(Param("Sleep Timer").currentValue, "");
}

// Decoding starts at offset 0. Each parameter takes its byte count little-endian and stores the
// value as hex text without leading zeros: {0x12, 0x00} → 0x0012 → "12". Decoding then moves to
// the next offset and stops when no parameter starts there.
TEST_F(Model, NonAtBlockIsDecodedByOffset) {
    const std::uint8_t block[] = {0x12, 0x00, 0xEE, 0xEE, 0x34, 0x12, 0x05, 0xEE};
    model.ApplyNonAtBlock(block);
    EXPECT_EQ(Param("Sleep Timer").currentValue, "12");
    EXPECT_EQ(Param("Sleep Timer").valueState, kValueUncompared);
    // Offset 0 made its spec "E;0-0x7FFF", so it is compared with its default.
    EXPECT_EQ(ColourOf("Sleep Timer"), kColourGreen);
    // No parameter starts at offset 2: decoding ends there.
    EXPECT_EQ(Param("Hop Period").currentValue, "");

    CParameterModel other;
    std::string text = kDescriptor;
    // Moves Hop Period to offset 2 by replacing the ten characters of "[::][4][2]", so it directly
    // follows Sleep Timer. The block then reads {0x00, 0x01} → "100" and {0x34, 0x12} → "1234",
    // and the next offset, 4, starts nothing.
    text.replace(text.find("[::][4][2]"), 10, "[::][2][2]");
    std::stringbuf buffer(text);
    SDescriptorContent content;
    ParseDescriptor(&buffer, {}, content);
    other.Load(content);
    const std::uint8_t shifted[] = {0x00, 0x01, 0x34, 0x12, 0x05};
    other.ApplyNonAtBlock(shifted);
    const auto& p = other.Parameters();
    const auto value = [&](const char* name) {
        for (const ModemParameter& r : p)
            if (r.name == name)
                return r.currentValue;
        return std::string("?");
    };
    EXPECT_EQ(value("Sleep Timer"), "100");
    EXPECT_EQ(value("Hop Period"), "1234");
    EXPECT_EQ(value("Read Only"), "");  // nothing starts at offset 4: decoding ends there

    // A block cut inside a parameter leaves that parameter alone.
    CParameterModel cut;
    cut.Load(content);
    // Three bytes cover Sleep Timer but only the first byte of Hop Period.
    const std::uint8_t shortBlock[] = {0x00, 0x01, 0x34};
    cut.ApplyNonAtBlock(shortBlock);
    // Index comes from the fixture's model. cut loaded the edited descriptor, whose records are in
    // the same order, so the index still points at Hop Period.
    EXPECT_EQ(cut.Parameters()[Index("Hop Period")].currentValue, "");
}

// A byte count of 0 loads: the parameter reads as 0 and takes no bytes, and the parameter
// after it at the same offset takes them; decoding still ends.
TEST(NonAtBlock, ZeroByteCountTakesNoBytes) {
    const std::string base(kDescriptor);
    // Keeps kDescriptor up to its first "::" record, dropping the original "::" records and the
    // checksum, and appends three new ones. With the block {0x34, 0x12, 0xEE}, Marker takes no
    // bytes and reads 0. Sleep Timer at offset 0 takes two bytes, and Second Marker at offset 2
    // takes none, so the 0xEE byte is never read.
    std::stringbuf buffer(base.substr(0, base.find("[::]")) +
                          "[::][0][0][0][Marker][N][h]"
                          "[::][0][2][0x12][Sleep Timer][N][h]"
                          "[::][2][0][0][Second Marker][N][h]");
    SDescriptorContent content;
    ASSERT_EQ(ParseDescriptor(&buffer, {}, content), kLoadOk);
    CParameterModel model;
    model.Load(content);
    const std::uint8_t block[] = {0x34, 0x12, 0xEE};
    model.ApplyNonAtBlock(block);
    std::map<std::string, std::string> values;
    for (const ModemParameter& p : model.Parameters())
        if (p.IsNonAt())
            values[p.name] = p.currentValue;
    EXPECT_EQ(values["Marker"], "0");
    EXPECT_EQ(values["Sleep Timer"], "1234");
    EXPECT_EQ(values["Second Marker"], "0");
}

// ShowDefaults copies every default into the current value. This replaces PL's read "2" with "4"
// and gives the "::" records their defaults too. CH, which changed, is marked kValueChanged and
// olive, while KY's empty default leaves it in the system colour. ClearParameters then empties
// every value, state, colour and label prefix and leaves nothing to write.
TEST_F(Model, ShowDefaultsAndClearParameters) {
    model.ApplyReadReply(Index("PL"), "2");
    model.ShowDefaults();
    const std::pair<const char*, const char*> values[] = {
        {"CH", "0C"}, {"NI", " "}, {"PL", "4"}, {"KY", ""}, {"VR", ""}, {"Hop Period", "1234"}};
    for (auto [which, value] : values)
        EXPECT_EQ(Param(which).currentValue, value) << which;
    EXPECT_EQ(ColourOf("CH"), kColourOlive);
    EXPECT_EQ(Param("CH").valueState, kValueChanged);
    EXPECT_EQ(ColourOf("KY"), kSystemTextColour);
    EXPECT_EQ(Label("CH"), "(0C) CH - Channel");

    model.ClearParameters();
    for (const ModemParameter& p : model.Parameters()) {
        EXPECT_EQ(p.currentValue, "") << p.name;
        EXPECT_EQ(p.valueState, kValueUnchanged) << p.name;
    }
    for (const STreeItem& item : model.Tree().Items())
        EXPECT_EQ(item.colour, kSystemTextColour) << item.label;
    EXPECT_EQ(Label("CH"), "CH - Channel");
    EXPECT_TRUE(model.WriteList().empty());
    EXPECT_FALSE(model.HasValuesToWrite());
}

// The read list follows file order and holds AT commands plus empty-command entries such as the
// categories; no "::" command appears. The "()" entry (index 10) is listed but not sent, while a
// category's entry is sent.
TEST_F(Model, ReadAndWriteLists) {
    const std::vector<_ModemCommand> read = model.BuildReadList();
    std::vector<std::string> commands;
    for (const _ModemCommand& e : read)
        commands.push_back(e.command);
    EXPECT_EQ(commands, (std::vector<std::string>{"ID", "", "", "CH", "", "NI", "", "PL", "KY",
                                                  "VR", "()", "", ""}));
    EXPECT_FALSE(IsSentToModem(read[10]));
    EXPECT_TRUE(IsSentToModem(read[1]));

    std::vector<ModemParameter>& p = model.Parameters();
    p[Index("CH")].currentValue = "0F";
    p[Index("NI")].currentValue = "Bench 7";
    p[Index("KY")].currentValue = "0A1B";
    p[Index("PL")].currentValue = "ERROR";
    p[Index("VR")].currentValue = "10A5";
    p[Index("()")].currentValue = "note";
    p[Index("Hop Period")].currentValue = "1";
    p[Index("NI")].customDefault = true;
    model.RefreshLabels(false);
    // Of the seven values set, only CH, NI and KY reach the write list, in file order. CH goes as
    // a number, NI as text with its customDefault and model index, and KY as hex. PL's "ERROR", VR
    // with spec N, the "()" note and the "::" Hop Period are left out.
    const std::vector<_ModemCommand>& write = model.WriteList();
    ASSERT_EQ(write.size(), 3u);
    EXPECT_EQ(write[0].command, "CH");
    EXPECT_EQ(write[0].value, "0F");
    EXPECT_EQ(write[0].Format(), ValueFormat::Number);
    EXPECT_EQ(write[1].command, "NI");
    EXPECT_EQ(write[1].kind, 1);
    EXPECT_EQ(write[1].Format(), ValueFormat::Text);
    EXPECT_TRUE(write[1].customDefault);
    EXPECT_EQ(write[1].parameterIndex, Index("NI"));
    EXPECT_EQ(write[2].command, "KY");
    EXPECT_EQ(write[2].Format(), ValueFormat::Hex);
    EXPECT_TRUE(model.HasValuesToWrite());

    // A profile value for a command this descriptor lacks is written as well.
    model.ClearParameters();
    // Appended by hand after the clear. No other value is set, so this Hidden record is the only
    // write entry.
    ModemParameter hidden;
    hidden.kind = RecordKind::Hidden;
    hidden.command = "ZZ";
    hidden.valueSpec = "E";
    hidden.currentValue = "1";
    p.push_back(hidden);
    model.RefreshLabels(false);
    EXPECT_TRUE(model.HasValuesToWrite());
    ASSERT_EQ(model.WriteList().size(), 1u);
    EXPECT_EQ(model.WriteList()[0].command, "ZZ");
}

// Non-AT values are stored as hex text. SetHexDisplay(false) shows them in decimal (0x1234 →
// 4660), and true brings the hex text back. The label puts an empty command before " - name",
// hence the two blanks after the value.
TEST_F(Model, DisplayBaseRelabels) {
    model.Parameters()[Index("Hop Period")].currentValue = "1234";
    model.RefreshLabels(false);
    EXPECT_EQ(Label("Hop Period"), "(1234)  - Hop Period");
    model.SetHexDisplay(false);
    EXPECT_EQ(Label("Hop Period"), "(4660)  - Hop Period");
    model.SetHexDisplay(true);
    EXPECT_EQ(Label("Hop Period"), "(1234)  - Hop Period");
}
