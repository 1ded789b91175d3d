// Coloured tree: per-item colour and weight kept by item, drawn through the item roles.
#include "widgets/TreeCtrlEx.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <array>

namespace {

// The images are drawn at the icon size set in the constructor.
constexpr int kImageWidth = 16;
constexpr int kImageHeight = 13;
// Each shown item stores its id under this role, which ItemId reads back.
constexpr int kIdRole = Qt::UserRole;

constexpr const char* kScrollBarStyle =
    "QScrollBar { background: #f0f0f0; border: 1px solid #d8d8d8; }"
    "QScrollBar:vertical { width: 14px; }"
    "QScrollBar:horizontal { height: 14px; }"
    "QScrollBar::handle { background: #9a9a9a; border-radius: 3px; margin: 2px; }"
    "QScrollBar::handle:hover { background: #7a7a7a; }"
    "QScrollBar::handle:vertical { min-height: 24px; }"
    "QScrollBar::handle:horizontal { min-width: 24px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

// A transparent image keeps labels without a picture aligned with those that have one.
QPixmap BlankImage() {
    QPixmap image(kImageWidth, kImageHeight);
    image.fill(Qt::transparent);
    return image;
}

// A folder: tab and body in yellow with a dark outline.
QPixmap GroupImage() {
    QPixmap image = BlankImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath folder;
    // Coordinates on half pixels put the 1-pixel antialiased outline on pixel centres, so it stays
    // sharp.
    folder.moveTo(0.5, 2.5);
    folder.lineTo(5.5, 2.5);
    folder.lineTo(7.0, 4.0);
    folder.lineTo(14.5, 4.0);
    folder.lineTo(14.5, 11.5);
    folder.lineTo(0.5, 11.5);
    folder.closeSubpath();
    painter.setPen(QPen(QColor(140, 110, 20), 1.0));
    painter.setBrush(QColor(240, 200, 80));
    painter.drawPath(folder);
    painter.setPen(QPen(QColor(255, 235, 150), 1.0));
    painter.drawLine(QPointF(1.5, 5.5), QPointF(13.5, 5.5));
    return image;
}

// A parameter: a small page with two lines of text.
QPixmap ParameterImage() {
    QPixmap image = BlankImage();
    QPainter painter(&image);
    painter.setPen(QColor(60, 80, 120));
    painter.setBrush(QColor(235, 242, 255));
    painter.drawRect(3, 1, 9, 11);
    painter.setPen(QColor(60, 110, 190));
    painter.drawLine(5, 4, 10, 4);
    painter.drawLine(5, 6, 10, 6);
    painter.drawLine(5, 8, 8, 8);
    return image;
}

}  // namespace

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setIconSize(QSize(kImageWidth, kImageHeight));
    setUniformRowHeights(true);
    // Labels keep their full width; a long one scrolls instead of being cut.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The thumb stands out from its track and from the white items beside it (the
    // platform's style may draw a light thumb on a darker track).
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        bar->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    // itemsMoved is emitted on expand, collapse, scroll and resize, each of which can change where
    // ItemTextRect finds an item.
    connect(this, &QTreeWidget::itemExpanded, this, &CTreeCtrlEx::itemsMoved);
    connect(this, &QTreeWidget::itemCollapsed, this, &CTreeCtrlEx::itemsMoved);
}

QIcon CTreeCtrlEx::Image(int index) {
    // Built once, on the first call; an index outside 0 to 2 gives a null icon.
    static const std::array<QPixmap, 3> images = {BlankImage(), GroupImage(), ParameterImage()};
    if (index < 0 || index >= static_cast<int>(images.size()))
        return {};
    return QIcon(images[static_cast<std::size_t>(index)]);
}

// All three are cleared together, so items_ keeps no pointers to the items that clear() deletes.
void CTreeCtrlEx::DeleteAllItems() {
    clear();
    items_.clear();
    styles_.clear();
}

void CTreeCtrlEx::AddItem(const STreeItem& item) {
    auto* shown = new QTreeWidgetItem;
    shown->setData(0, kIdRole, QVariant::fromValue(item.id));
    shown->setIcon(0, Image(static_cast<int>(item.image)));
    // A parent id not yet added, or none, makes the item top-level, so a child added before its
    // parent is not nested.
    if (QTreeWidgetItem* parent = Item(item.parent))
        parent->addChild(shown);
    else
        addTopLevelItem(shown);
    // A repeated id replaces the map entry, and the earlier item stays in the view.
    items_[item.id] = shown;
    UpdateItem(item);
}

void CTreeCtrlEx::UpdateItem(const STreeItem& item) {
    QTreeWidgetItem* shown = Item(item.id);
    if (!shown)
        return;
    // Label bytes are read as Latin-1.
    const QString label =
        QString::fromLatin1(item.label.data(), static_cast<qsizetype>(item.label.size()));
    shown->setText(0, label);
    if (toolTips_)
        shown->setToolTip(0, label);
    // operator[] creates the style entry on an item's first update.
    SColorFont& style = styles_[item.id];
    style.colour = item.colour;
    style.bold = item.bold;
    Draw(shown, style);
}

void CTreeCtrlEx::Fill(const CParameterTree& tree) {
    DeleteAllItems();
    for (const STreeItem& item : tree.Items())
        AddItem(item);
}

void CTreeCtrlEx::SetItemColor(TreeItemId id, Colour colour) {
    QTreeWidgetItem* shown = Item(id);
    if (!shown)
        return;
    SColorFont& style = styles_[id];
    style.colour = colour;
    Draw(shown, style);
}

Colour CTreeCtrlEx::ItemColor(TreeItemId id) const {
    const auto found = styles_.find(id);
    // Items never styled report the system colour and, in ItemBold, a normal weight.
    return found == styles_.end() ? kSystemTextColour : found->second.colour;
}

void CTreeCtrlEx::SetItemBold(TreeItemId id, bool bold) {
    QTreeWidgetItem* shown = Item(id);
    if (!shown)
        return;
    SColorFont& style = styles_[id];
    style.bold = bold;
    Draw(shown, style);
}

bool CTreeCtrlEx::ItemBold(TreeItemId id) const {
    const auto found = styles_.find(id);
    return found != styles_.end() && found->second.bold;
}

void CTreeCtrlEx::Draw(QTreeWidgetItem* item, const SColorFont& style) {
    // Clearing the role lets the view's palette colour show, as for an item never coloured.
    if (style.colour == kSystemTextColour) {
        item->setData(0, Qt::ForegroundRole, QVariant());
    } else {
        // The colour has red in its low byte, then green, then blue: 0x0000FF gives red 255 and
        // 0xFF0000 gives blue 255.
        const QColor colour(static_cast<int>(style.colour & 0xFF),
                            static_cast<int>((style.colour >> 8) & 0xFF),
                            static_cast<int>((style.colour >> 16) & 0xFF));
        item->setForeground(0, colour);
    }
    // Starts from the tree's font, so only the weight differs between items.
    QFont font = this->font();
    font.setBold(style.bold);
    item->setFont(0, font);
}

void CTreeCtrlEx::EnableToolTips() {
    toolTips_ = true;
    // Existing items get their tooltip here, later ones in UpdateItem.
    for (const auto& [id, item] : items_)
        item->setToolTip(0, item->text(0));
}

QTreeWidgetItem* CTreeCtrlEx::Item(TreeItemId id) const {
    const auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second;
}

TreeItemId CTreeCtrlEx::ItemId(const QTreeWidgetItem* item) const {
    // A null item, such as no current item, gives kNoTreeItem.
    return item ? item->data(0, kIdRole).value<TreeItemId>() : kNoTreeItem;
}

TreeItemId CTreeCtrlEx::SelectedItemId() const {
    return ItemId(currentItem());
}

void CTreeCtrlEx::SelectItem(TreeItemId id) {
    QTreeWidgetItem* item = Item(id);
    if (!item)
        return;
    scrollToItem(item);
    setCurrentItem(item);
}

QRect CTreeCtrlEx::ItemTextRect(TreeItemId id) const {
    const QTreeWidgetItem* item = Item(id);
    if (!item)
        return {};
    // An item below any collapsed ancestor is not shown, so its rectangle is empty.
    for (const QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        if (!parent->isExpanded())
            return {};
    const QRect cell = visualItemRect(item);
    if (!cell.isValid())
        return {};
    // A style option built like the view's own lets the style say where the text sits after the
    // icon.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = cell;
    option.text = item->text(0);
    option.icon = item->icon(0);
    option.font = item->font(0);
    option.fontMetrics = QFontMetrics(option.font);
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = iconSize();
    QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    // The width is cut to the text itself plus a margin on each side: with a focus margin metric
    // of 2, the margin is 3 and an 80-pixel label gives 86.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    text.setWidth(option.fontMetrics.horizontalAdvance(option.text) + 2 * margin);
    return text;
}

void CTreeCtrlEx::scrollContentsBy(int dx, int dy) {
    // Emitted after the base class has scrolled, so the new positions are already in place.
    QTreeWidget::scrollContentsBy(dx, dy);
    emit itemsMoved();
}

void CTreeCtrlEx::resizeEvent(QResizeEvent* event) {
    // Emitted after the base resize, so listeners see the new layout.
    QTreeWidget::resizeEvent(event);
    emit itemsMoved();
}
