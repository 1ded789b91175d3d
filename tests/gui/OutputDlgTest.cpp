// Output window: colours, clear and text, the 50000-line limit, the scrolling rule, help files.
#include "app/OutputDlg.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>

#include "support/TempFolder.h"

namespace {

// One formatted fragment of the pane. The colour is copied out of the format so that tests can
// compare it directly with a QColor, and the whole format is kept for font and weight checks.
struct SRun {
    QString text;
    QColor colour;
    QTextCharFormat format;
};

// The text runs of the pane with their formats, in order.
std::vector<SRun> Runs(const COutputDlg& dlg) {
    // Fragments split wherever the character format changes, and line breaks separate blocks
    // rather than appearing in fragment text. So each append in a new colour gives one run, and no
    // run ever holds CRLF.
    std::vector<SRun> runs;
    for (QTextBlock block = dlg.TextControl()->document()->begin(); block.isValid();
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            runs.push_back({fragment.text(), fragment.charFormat().foreground().color(),
                            fragment.charFormat()});
        }
    return runs;
}

std::string Lines(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

// A shown pane at its smallest height, which holds 14 lines.
bool ShowSmallest(COutputDlg& dlg) {
    dlg.Create();
    // Qt clamps resize to the widget's minimum size, so asking for a height of 1 gives the
    // smallest pane the scrolling tests count on.
    dlg.resize(400, 1);
    dlg.show();
    // Scroll bar range and first visible line only mean something once the window is really laid
    // out; callers assert on this result.
    return QTest::qWaitForWindowExposed(&dlg);
}

}  // namespace

// Text appended before Create is dropped, not buffered: the pane is still empty after Create.
// ShowHelpFile returns false there without adding its notice.
TEST(OutputDlg, IgnoresEverythingUntilCreated) {
    COutputDlg dlg;
    EXPECT_FALSE(dlg.IsCreated());
    dlg.Append("lost\r\n", 255);
    dlg.Clear();
    EXPECT_FALSE(dlg.ShowHelpFile("/nonexistent/help.html", true));
    EXPECT_EQ(dlg.GetText(), "");
    dlg.Create();
    EXPECT_TRUE(dlg.IsCreated());
    EXPECT_EQ(dlg.GetText(), "");
    dlg.Append("kept\r\n", 0);
    EXPECT_EQ(dlg.GetText(), "kept\r\n");
}

TEST(OutputDlg, AppendsInColourAndClears) {
    struct Case {
        const char* text;
        Colour colour;
        QColor expected;
    };
    // From these cases, 255 is red, 0x00FF0000 is blue and 0x00336699 is (0x99, 0x66, 0x33). So
    // the lowest byte is red and the third is blue.
    const Case cases[] = {
        {"red\r\n", 255, QColor(255, 0, 0)},
        {"green ", RgbColour(0, 128, 0), QColor(0, 128, 0)},
        {"blue\r\n", 0x00FF0000, QColor(0, 0, 255)},
        {"mixed", 0x00336699, QColor(0x99, 0x66, 0x33)},
        {"black\r\n", 0, QColor(0, 0, 0)},
    };
    COutputDlg dlg;
    dlg.Create();
    std::string all;
    for (const Case& c : cases) {
        dlg.Append(c.text, c.colour);
        all += c.text;
    }
    EXPECT_EQ(dlg.GetText(), all);

    const std::vector<SRun> runs = Runs(dlg);
    // The blocks are "red", then "green " + "blue", then "mixed" + "black", then an empty one.
    // Neighbouring fragments all differ in colour, so none merge, giving five runs.
    ASSERT_EQ(runs.size(), std::size(cases));  // one run per append, line breaks aside
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QString expected = QString::fromLatin1(cases[i].text).remove(QStringLiteral("\r\n"));
        EXPECT_EQ(runs[i].text, expected);
        EXPECT_EQ(runs[i].colour, cases[i].expected) << cases[i].text;
        // The font is checked on every run's own character format, not only on the widget font.
        EXPECT_EQ(runs[i].format.fontFamilies().toStringList().value(0), "Courier New");
        EXPECT_EQ(runs[i].format.fontStyleHint(), QFont::TypeWriter);
    }

    dlg.Clear();
    EXPECT_EQ(dlg.GetText(), "");
    dlg.Append("again", 255);
    EXPECT_EQ(dlg.GetText(), "again");
}

TEST(OutputDlg, PaneUsesCourierNew) {
    COutputDlg dlg;
    dlg.Create();
    EXPECT_EQ(dlg.TextControl()->font().family(), "Courier New");
    EXPECT_EQ(dlg.TextControl()->font().styleHint(), QFont::TypeWriter);
    EXPECT_TRUE(dlg.TextControl()->isReadOnly());
}

// 49999 CRLF-terminated lines make 50000 blocks, the last one empty after the final break.
TEST(OutputDlg, MoreThan50000LinesStartAFreshPane) {
    COutputDlg dlg;
    dlg.Create();
    std::string many;
    for (int i = 0; i < 49999; ++i)
        many += "x\r\n";
    dlg.Append(many, 0);
    EXPECT_EQ(dlg.TextControl()->document()->blockCount(), 50000);
    // The limit is checked on the blocks already held before appending: 50000 is not more than
    // 50000, so this line is added and gives 50001.
    dlg.Append("line 50000\r\n", 0);  // 50000 lines held: not more than the limit yet
    EXPECT_EQ(dlg.TextControl()->document()->blockCount(), 50001);
    // Nothing was trimmed on reaching 50001 blocks; the first line is still the original one.
    EXPECT_EQ(dlg.GetText().substr(0, 3), "x\r\n");
    dlg.Append("fresh\r\n", 255);
    // 50001 is more than 50000, so the whole pane is cleared before "fresh" goes in. This is not a
    // trim of the oldest lines.
    EXPECT_EQ(dlg.GetText(), "fresh\r\n");
}

TEST(OutputDlg, AppendScrollsUntil14LinesLieBelowTheTop) {
    COutputDlg dlg;
    ASSERT_TRUE(ShowSmallest(dlg));
    dlg.Append(Lines(1, 20), 0);
    ASSERT_EQ(dlg.LineCount(), 21);  // 20 lines and the empty one after the last break
    // The view is put back at the top by hand, so the next check shows that Append scrolls even
    // when the view is away from the end.
    dlg.TextControl()->verticalScrollBar()->setValue(0);
    ASSERT_EQ(dlg.FirstVisibleLine(), 0);

    dlg.Append(Lines(21, 1), 0);
    EXPECT_EQ(dlg.LineCount(), 22);
    // 22 lines with 14 kept from the top line down means the first visible line is 8.
    EXPECT_EQ(dlg.LineCount() - dlg.FirstVisibleLine(), 14);

    // Already showing the end: further lines keep exactly 14 below the top.
    for (int i = 22; i < 40; ++i) {
        dlg.Append(Lines(i, 1), 0);
        EXPECT_EQ(dlg.LineCount() - dlg.FirstVisibleLine(), 14) << i;
    }
}

TEST(OutputDlg, ClearedPaneStartsAtTheTopAndScrollsAgain) {
    COutputDlg dlg;
    ASSERT_TRUE(ShowSmallest(dlg));
    dlg.Append(Lines(1, 40), 0);
    ASSERT_EQ(dlg.LineCount() - dlg.FirstVisibleLine(), 14);
    dlg.Clear();
    EXPECT_EQ(dlg.FirstVisibleLine(), 0);
    dlg.Append(Lines(1, 10), 0);
    EXPECT_EQ(dlg.FirstVisibleLine(), 0);
    dlg.TextControl()->verticalScrollBar()->setValue(0);
    dlg.Append(Lines(11, 10), 0);
    EXPECT_EQ(dlg.LineCount(), 21);
    EXPECT_EQ(dlg.LineCount() - dlg.FirstVisibleLine(), 14);
}

// 200 lines overflow even a 900-pixel pane, so the scroll bar has a range. The append must then
// land on its maximum, which is the last line.
TEST(OutputDlg, TallPaneShowsTheLastLine) {
    COutputDlg dlg;
    dlg.Create();
    dlg.resize(400, 900);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.Append(Lines(1, 200), 0);
    QScrollBar* bar = dlg.TextControl()->verticalScrollBar();
    bar->setValue(0);
    dlg.Append(Lines(201, 1), 0);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(OutputDlg, HelpFileMissingAppendsARedNotice) {
    struct Case {
        bool clear;
        std::string expected;
    };
    const Case cases[] = {
        {true, "Help not available\r\n"},
        {false, "before\r\nHelp not available\r\n"},
    };
    // With clear true, the earlier "before" line is dropped. With false, the notice follows it.
    // Either way the last run is the red notice without its CRLF.
    for (const Case& c : cases) {
        COutputDlg dlg;
        dlg.Create();
        dlg.Append("before\r\n", 0);
        EXPECT_FALSE(dlg.ShowHelpFile("/nonexistent/folder/help.html", c.clear));
        EXPECT_EQ(dlg.GetText(), c.expected);
        const std::vector<SRun> runs = Runs(dlg);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back().text, "Help not available");
        EXPECT_EQ(runs.back().colour, QColor(255, 0, 0));
    }
}

// HTML is loaded as rich text: its paragraphs read back as CRLF-separated lines, and the bold tag
// gives its own bold fragment. The .txt file is loaded as plain text, with its LF endings read
// back as CRLF.
TEST(OutputDlg, HelpFileLoadsRichOrPlainText) {
    CTempFolder folder;
    folder.WriteFile("help.html",
                     "<html><body><p>Press <b>Read</b> first.</p><p>Then Write.</p></body></html>");
    folder.WriteFile("help.txt", "Plain help\nsecond line\n");

    COutputDlg dlg;
    dlg.Create();
    dlg.Append("old\r\n", 0);
    EXPECT_TRUE(dlg.ShowHelpFile(folder / "help.html", true));
    EXPECT_EQ(dlg.GetText().find("old"), std::string::npos);
    EXPECT_NE(dlg.GetText().find("Press Read first.\r\nThen Write."), std::string::npos);
    // Bold stays false if no fragment is exactly "Read", so this also fails when the tag did not
    // split the text into its own run.
    bool bold = false;
    for (const SRun& run : Runs(dlg))
        if (run.text == "Read")
            bold = run.format.fontWeight() == QFont::Bold;
    EXPECT_TRUE(bold);

    EXPECT_TRUE(dlg.ShowHelpFile(folder / "help.txt", true));
    EXPECT_EQ(dlg.GetText(), "Plain help\r\nsecond line\r\n");

    dlg.Append("note\r\n", 255);
    // With clear false, the help text is added after the red note, not in place of the pane.
    EXPECT_TRUE(dlg.ShowHelpFile(folder / "help.txt", false));
    EXPECT_EQ(dlg.GetText(), "Plain help\r\nsecond line\r\nnote\r\nPlain help\r\nsecond line\r\n");
}
