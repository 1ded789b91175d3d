// The "User Com Ports" page logic: entry names, add with its duplicate check, delete rules.
#include "pcsettings/UserComPorts.h"

#include <gtest/gtest.h>

// Each case pairs typed text with the entry the list should show. Surrounding spaces are trimmed,
// and a bare name gets "/dev/" in front. Text starting with "/" or "sim:" is kept as typed. Blank
// text, or text holding a parenthesis as in "tty(1)" and "x)", gives an empty entry.
TEST(UserComPorts, EntryForATypedName) {
    const std::pair<const char*, const char*> cases[] = {
        {"ttyUSB3", "User (/dev/ttyUSB3)"},
        {"/dev/ttyUSB3", "User (/dev/ttyUSB3)"},
        {"  ttyS4 ", "User (/dev/ttyS4)"},
        {"serial/by-id/usb-FTDI-if00", "User (/dev/serial/by-id/usb-FTDI-if00)"},
        {"/tmp/modem", "User (/tmp/modem)"},
        {"ttyACM0", "User (/dev/ttyACM0)"},
        {"sim:varro", "User (sim:varro)"},
        {"rfcomm0", "User (/dev/rfcomm0)"},
        {"TTYusb1", "User (/dev/TTYusb1)"},  // device names keep their case
        {"", ""},
        {"   ", ""},
        {"tty(1)", ""},
        {"x)", ""},
    };
    // The typed text is streamed into the failure message, so a failing case names itself.
    for (auto [text, entry] : cases)
        EXPECT_EQ(CUserComPorts::EntryForName(text), entry) << text;
}

TEST(UserComPorts, AddKeepsOneEntryPerPort) {
    CUserComPorts page;
    // Blank text is reported as Ignored, not as a duplicate, and adds nothing.
    EXPECT_EQ(page.Add(""), UserPortAdd::Ignored);
    EXPECT_EQ(page.Add("ttyUSB3"), UserPortAdd::Added);
    EXPECT_EQ(page.LastAdded(), "User (/dev/ttyUSB3)");
    // Duplicates are found by the built entry, not the typed text: "/dev/ttyUSB3" and " ttyUSB3"
    // both become "User (/dev/ttyUSB3)", which is already present.
    EXPECT_EQ(page.Add("/dev/ttyUSB3"), UserPortAdd::Duplicate);
    EXPECT_EQ(page.Add(" ttyUSB3"), UserPortAdd::Duplicate);
    EXPECT_EQ(page.Add("ttyUSB4"), UserPortAdd::Added);
    EXPECT_EQ(page.LastAdded(), "User (/dev/ttyUSB4)");
    const std::vector<std::string> expected = {"User (/dev/ttyUSB3)", "User (/dev/ttyUSB4)"};
    EXPECT_EQ(page.Entries(), expected);
    // Add updates both the stored entries and the list-box items, whereas Fill below updates only
    // the entries.
    EXPECT_EQ(page.Items(), expected);
}

TEST(UserComPorts, FillTakesEntriesContainingUser) {
    CUserComPorts page;
    // Only entries containing "User" with that exact case are kept, anywhere in the text. "Maker
    // User Port (...)" stays, and "user (/dev/ttyS8)" is dropped.
    page.Fill({"USB Serial Port (/dev/ttyUSB0)", "User (/dev/ttyS7)",
               "Maker User Port (/dev/ttyACM0)", "user (/dev/ttyS8)"});
    const std::vector<std::string> expected = {"User (/dev/ttyS7)",
                                               "Maker User Port (/dev/ttyACM0)"};
    EXPECT_EQ(page.Entries(), expected);
    EXPECT_TRUE(page.Items().empty());  // the list box fills when the page is shown
    // Refill copies the entries into the list-box items and leaves nothing selected (-1).
    page.Refill();
    EXPECT_EQ(page.Items(), expected);
    EXPECT_EQ(page.Selected(), -1);
}

TEST(UserComPorts, DeleteOnlyUserEntriesAndMoveTheSelectionBack) {
    CUserComPorts page;
    // The items become [Maker User Port, ttyS1, ttyS2, ttyS3], so index 0 holds the one entry that
    // does not start with "User ".
    page.Fill({"Maker User Port (/dev/ttyACM0)"});
    page.Refill();
    page.Add("ttyS1");
    page.Add("ttyS2");
    page.Add("ttyS3");

    struct Step {
        int select;
        bool canDelete;
        const char* deleted;
        int selectedAfter;
        std::size_t left;
    };
    // A refused delete returns an empty name, records it as LastDeleted and leaves 4 items. A
    // selection outside the list reads back as -1. Trace of the deletes: removing ttyS2 at index 2
    // moves the selection to 1. Removing ttyS1 at index 1 leaves [Maker, ttyS3] with 0 selected.
    // Selecting 1 then removes ttyS3.
    const Step steps[] = {
        {0, false, "", 0, 4},                  // not a "User " entry
        {-1, false, "", -1, 4},                // nothing selected
        {9, false, "", -1, 4},                 // outside the list
        {2, true, "User (/dev/ttyS2)", 1, 3},  // moves to the entry before
        {1, true, "User (/dev/ttyS1)", 0, 2},
        {1, true, "User (/dev/ttyS3)", 0, 1},
    };
    for (const Step& s : steps) {
        page.Select(s.select);
        EXPECT_EQ(page.CanDelete(), s.canDelete) << s.select;
        EXPECT_EQ(page.DeleteSelected(), s.deleted) << s.select;
        EXPECT_EQ(page.LastDeleted(), s.deleted) << s.select;
        EXPECT_EQ(page.Selected(), s.selectedAfter) << s.select;
        EXPECT_EQ(page.Items().size(), s.left) << s.select;
        EXPECT_EQ(page.Entries().size(), s.left) << s.select;
    }

    // Deleting the first entry leaves nothing selected.
    CUserComPorts first;
    first.Add("ttyS1");
    first.Add("ttyS2");
    // Index 0 has no entry before it, so after the delete the selection becomes -1 instead of
    // moving back.
    first.Select(0);
    EXPECT_EQ(first.DeleteSelected(), "User (/dev/ttyS1)");
    EXPECT_EQ(first.Selected(), -1);
    EXPECT_EQ(first.Entries(), std::vector<std::string>{"User (/dev/ttyS2)"});
}
