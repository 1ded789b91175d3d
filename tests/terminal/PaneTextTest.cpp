// What the terminal panes show for bytes, and the bound on a line's length.
#include "terminal/PaneText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Render(CPaneText& pane, const std::vector<std::uint8_t>& bytes) {
    return pane.Render(bytes.data(), bytes.size());
}

TEST(PaneText, DisplayRules) {
    CPaneText text(PaneKind::Text);
    CPaneText hex(PaneKind::Hex);
    const std::vector<std::uint8_t> bytes{0x00, 0x7F, 0x80, 0x0D, 0x1F, 0x20, 'A', 0xFF};
    EXPECT_EQ(Render(text, bytes), std::string(".\x7F.\n. A."));
    EXPECT_EQ(Render(hex, bytes), "00 7F 80 0D\n1F 20 41 FF ");
}

TEST(PaneText, LongLinesAreContinuedAndCarriageReturnsRestartTheCount) {
    for (PaneKind kind : {PaneKind::Text, PaneKind::Hex}) {
        CPaneText pane(kind);
        std::vector<std::uint8_t> bytes(CPaneText::kMaxLineBytes * 2 + 1, 'x');
        bytes[10] = 0x0D;
        const std::string shown = Render(pane, bytes);
        // One break for the CR, one after kMaxLineBytes more bytes; the rest fits.
        const std::size_t breaks =
            static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n'));
        EXPECT_EQ(breaks, 2u);
        // The count goes on across calls.
        std::vector<std::uint8_t> more(CPaneText::kMaxLineBytes, 'y');
        const std::string next = Render(pane, more);
        EXPECT_EQ(std::count(next.begin(), next.end(), '\n'), 1);
        pane.Clear();
        const std::string fresh = Render(pane, more);
        EXPECT_EQ(std::count(fresh.begin(), fresh.end(), '\n'), 0);
    }
}

}  // namespace
