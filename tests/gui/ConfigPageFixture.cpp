// Modem Configuration page fixture.
#include "ConfigPageFixture.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "MainWindowHarness.h"
#include "widgets/TreeCtrlEx.h"

// Picks an entry the way a user does: it opens the pop-up, waits until its window is shown, maps
// the entry's row to a model index in the combo box's model column, scrolls it into view so that
// its visual rectangle lies in the viewport, and clicks that rectangle's centre. An unknown entry
// fails and leaves this helper without opening the pop-up.
void ChooseFromPopup(QComboBox* list, const QString& entry) {
    const int index = list->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QModelIndex item = view->model()->index(index, list->modelColumn());
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(item).center());
}

ConfigPageFixture::ConfigPageFixture() {
    // The demo descriptors are copied into the temporary home before the logic is pointed at its
    // folders, and the page is built only after that.
    CopyDemoDescriptors(home.Path());
    config.SetFolders(HomeFolders(home.Path()));
    page = std::make_unique<CAdvancedConfigureDlg>(config);
    // A fixed size, so that tree items and their text rectangles have room and keep the same
    // layout from run to run.
    page->resize(900, 640);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
}

ConfigPageFixture::~ConfigPageFixture() {
    // The page is destroyed in the body, before any member, while the logic, radio and host scope
    // are still alive.
    page.reset();
}

std::size_t ConfigPageFixture::IndexOf(const std::string& command) {
    // Finds the first parameter with this command that has a tree item; parameters without one are
    // skipped. When none matches, the result is parameters.size(), an index one past the end that
    // Param checks.
    const auto& parameters = config.Model().Parameters();
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].command == command && parameters[i].treeItem != kNoTreeItem)
            return i;
    ADD_FAILURE() << "no parameter " << command;
    return parameters.size();
}

const ModemParameter& ConfigPageFixture::Param(const std::string& command) {
    // When no index is found, callers get this static default record instead of a reference out of
    // range.
    static const ModemParameter none;
    const std::size_t index = IndexOf(command);
    return index < config.Model().Parameters().size() ? config.Model().Parameters()[index] : none;
}

QTreeWidgetItem* ConfigPageFixture::ItemOf(const std::string& command) {
    return page->Tree()->Item(Param(command).treeItem);
}

std::string ConfigPageFixture::Label(const std::string& command) {
    QTreeWidgetItem* item = ItemOf(command);
    // Gives an empty string when the parameter has no item in the tree.
    return item ? item->text(0).toStdString() : std::string();
}

std::string ConfigPageFixture::HelpText() {
    return page->findChild<QPlainTextEdit*>(QStringLiteral("helpPane"))
        ->toPlainText()
        .toStdString();
}

void ConfigPageFixture::Choose(const char* listName, const std::string& entry) {
    ChooseFromPopup(Find<QComboBox>(listName), QString::fromStdString(entry));
}

void ConfigPageFixture::SelectParameter(const std::string& command) {
    QTreeWidgetItem* item = ItemOf(command);
    ASSERT_NE(item, nullptr) << command;
    CTreeCtrlEx* tree = page->Tree();
    // Scrolls first so that the item's text rectangle is inside the viewport, then clicks its
    // centre; the click must leave the item current.
    tree->scrollToItem(item);
    const QRect text = tree->ItemTextRect(Param(command).treeItem);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, text.center());
    ASSERT_EQ(tree->currentItem(), item) << command;
}

void ConfigPageFixture::Click(const char* checkBoxName) {
    auto* box = Find<QCheckBox>(checkBoxName);
    // The click point is the centre of the indicator rectangle the current style reports, in the
    // box's own coordinates.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}
