// The coloured tree: items from a parameter tree with their colours, weights and images,
// colour and weight set apart from each other, text rectangles and what is drawn.
#include "widgets/TreeCtrlEx.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

namespace {

// A Colour keeps red in its low byte, green in the next byte and blue in the third. For example,
// 0x123456 gives red 0x56, green 0x34 and blue 0x12.
QColor Rgb(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

struct SItemCase {
    const char* label;
    Colour colour;
    bool bold;
};

// Bold and normal rows are mixed over four colours and the system text colour. The system text
// colour leaves the item with no foreground of its own.
const SItemCase kParameters[] = {
    {"(3332) ID - PAN ID", kColourGreen, false},
    {"(C) CH - Channel", kColourBlue, true},
    {"(1A) RT - Retries", kColourOlive, false},
    {"(0) MY - 16-bit Source Address", kColourRed, true},
    {"NI - Node Identifier", kSystemTextColour, false},
};

// SetUp builds a parameter tree with one bold group and the five parameters under it. It then
// fills the control from the tree, expands it and shows it, so item rectangles and drawing can be
// checked. ids keeps the tree ids in the order of kParameters.
class TreeCtrlExTest : public ::testing::Test {
  protected:
    void SetUp() override {
        group = tree.Insert(kNoTreeItem, "Networking", TreeImage::Group, 0);
        tree.SetBold(group, true);
        for (const SItemCase& c : kParameters) {
            const TreeItemId id = tree.Insert(group, c.label, TreeImage::Parameter, 1);
            tree.SetColour(id, c.colour);
            tree.SetBold(id, c.bold);
            ids.push_back(id);
        }
        // The fixed size sets the area that the drawing test grabs.
        control.resize(360, 240);
        control.Fill(tree);
        // The tree is expanded because a collapsed group gives its children empty text rectangles,
        // as the last check shows.
        control.expandAll();
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    }

    CParameterTree tree;
    TreeItemId group = kNoTreeItem;
    std::vector<TreeItemId> ids;
    CTreeCtrlEx control;
};

// The control must mirror the tree: one top-level item, its children in tree order, and each id
// round-tripping through Item and ItemId.
TEST_F(TreeCtrlExTest, ItemsCarryTheirLabelsColoursWeightsAndImages) {
    QTreeWidgetItem* top = control.Item(group);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(control.topLevelItemCount(), 1);
    EXPECT_EQ(top->text(0).toStdString(), "Networking");
    EXPECT_TRUE(top->font(0).bold());
    ASSERT_EQ(top->childCount(), static_cast<int>(std::size(kParameters)));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const SItemCase& c = kParameters[i];
        QTreeWidgetItem* item = control.Item(ids[i]);
        ASSERT_EQ(item, top->child(static_cast<int>(i)));
        EXPECT_EQ(control.ItemId(item), ids[i]);
        EXPECT_EQ(item->text(0).toStdString(), c.label);
        EXPECT_EQ(control.ItemColor(ids[i]), c.colour) << c.label;
        EXPECT_EQ(item->font(0).bold(), c.bold) << c.label;
        EXPECT_EQ(item->font(0).weight(), c.bold ? QFont::Bold : QFont::Normal);
        // The system text colour leaves no ForegroundRole data, so the view's palette decides the
        // colour. Any other colour becomes the item's foreground brush.
        if (c.colour == kSystemTextColour)
            EXPECT_FALSE(item->data(0, Qt::ForegroundRole).isValid()) << c.label;
        else
            EXPECT_EQ(item->foreground(0).color(), Rgb(c.colour)) << c.label;
    }
    // Groups and parameters have different images of 16 x 13.
    const QImage groupImage = top->icon(0).pixmap(16, 13).toImage();
    // Icons are compared at 16 x 13. A group and a parameter must render to different images.
    const QImage parameterImage = control.Item(ids[0])->icon(0).pixmap(16, 13).toImage();
    EXPECT_EQ(groupImage.size(), QSize(16, 13));
    EXPECT_FALSE(groupImage.isNull());
    EXPECT_NE(groupImage, parameterImage);
    EXPECT_EQ(control.iconSize(), QSize(16, 13));
}

// Changing the colour keeps the bold font, changing the weight keeps the colour, and the system
// colour removes the foreground data again.
TEST_F(TreeCtrlExTest, ColourKeepsTheFontAndTheFontKeepsTheColour) {
    const TreeItemId id = ids[1];  // blue and bold
    control.SetItemColor(id, kColourRed);
    EXPECT_TRUE(control.Item(id)->font(0).bold());
    EXPECT_EQ(control.Item(id)->foreground(0).color(), Rgb(kColourRed));
    control.SetItemBold(id, false);
    EXPECT_FALSE(control.ItemBold(id));
    EXPECT_EQ(control.ItemColor(id), kColourRed);
    control.SetItemColor(id, kSystemTextColour);
    EXPECT_FALSE(control.Item(id)->data(0, Qt::ForegroundRole).isValid());

    // A changed record of the parameter tree is taken whole.
    tree.SetColour(ids[4], kColourOlive);
    tree.SetLabel(ids[4], "(KORVANE) NI - Node Identifier");
    // UpdateItem takes both the label and the colour from the tree's record.
    control.UpdateItem(*tree.Item(ids[4]));
    EXPECT_EQ(control.Item(ids[4])->text(0).toStdString(), "(KORVANE) NI - Node Identifier");
    EXPECT_EQ(control.Item(ids[4])->foreground(0).color(), Rgb(kColourOlive));

    // After DeleteAllItems, old ids give no item, and ItemColor falls back to the system text
    // colour.
    control.DeleteAllItems();
    EXPECT_EQ(control.topLevelItemCount(), 0);
    EXPECT_EQ(control.Item(ids[0]), nullptr);
    EXPECT_EQ(control.ItemColor(ids[0]), kSystemTextColour);
}

// The text rectangle starts after the image and ends after the text; the item's own colour
// is what the text is drawn in.
TEST_F(TreeCtrlExTest, TextIsDrawnInTheItemColourInsideItsTextRectangle) {
    // The group is made current, so no parameter row is drawn as selected, which could change its
    // text colour.
    control.setCurrentItem(control.Item(group));
    const QImage shot = control.viewport()->grab().toImage();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const QRect text = control.ItemTextRect(ids[i]);
        const QRect row = control.visualItemRect(control.Item(ids[i]));
        ASSERT_FALSE(text.isEmpty());
        // The text rectangle starts past the 16-pixel-wide image, and it spans the row's full
        // height.
        EXPECT_GT(text.left(), row.left() + 16);
        EXPECT_EQ(text.top(), row.top());
        EXPECT_EQ(text.height(), row.height());
        const QFontMetrics metrics(control.Item(ids[i])->font(0));
        // The width is measured in the item's own font, so the wider bold rows must still fit
        // their labels.
        EXPECT_GE(text.width(), metrics.horizontalAdvance(kParameters[i].label));
        if (kParameters[i].colour == kSystemTextColour)
            continue;
        // Anti-aliasing blends the edges; the strokes' cores carry the colour itself.
        const QColor wanted = Rgb(kParameters[i].colour);
        // Counts the pixels that exactly equal the wanted colour inside the text rectangle. More
        // than five are required, and x stops at the edge of the grabbed image.
        int found = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right() && x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == wanted)
                    ++found;
        EXPECT_GT(found, 5) << kParameters[i].label;
    }
    // A collapsed group hides its items' rectangles.
    control.collapseItem(control.Item(group));
    // Collapsing the group makes its child's text rectangle empty.
    EXPECT_TRUE(control.ItemTextRect(ids[0]).isEmpty());
}

}  // namespace
