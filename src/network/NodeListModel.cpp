// The node list model.
#include "network/NodeListModel.h"

#include <QColor>

#include "network/NetworkView.h"

namespace {

// The colour is read with red in the low byte, green in the next and blue in the third; the top
// byte is ignored. For example, 0x000000FF gives QColor(255, 0, 0).
QColor FromColourRef(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// Latin-1 maps each byte to one character, and setData converts back with toLatin1, so stored text
// makes the round trip unchanged.
QString Text(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// rows_ is a snapshot of the list. After construction it changes only in RowInserted, RowRemoved
// and Reset, inside Qt's begin/end brackets. The sixth column is the updater choice, shown only
// when remote updates are on.
CNodeListModel::CNodeListModel(CNetworkView& view, QObject* parent)
    : QAbstractTableModel(parent), view_(view), rows_(view.Nodes().Count()) {
    columns_ = view_.RemoteUpdates() ? 6 : 5;
}

// In a flat table, child indexes have no rows or columns.
int CNodeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int CNodeListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant CNodeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const kHeaders[] = {"Address",       "Node Identifier", "Type",
                                           "Short Address", "Profile",         "Update Node"};
    // Header names are fixed for sections 0 to 5 whatever columns_ is; any other section has none.
    return section >= 0 && section < 6 ? QString::fromLatin1(kHeaders[section]) : QVariant();
}

QVariant CNodeListModel::data(const QModelIndex& index, int role) const {
    // The check uses the list's current count rather than rows_, so an index past the list's end
    // yields nothing even while rows_ lags behind.
    if (!index.isValid() || index.row() >= view_.Nodes().Count())
        return {};
    const MeshNode& node = view_.Nodes().At(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case kColumnAddress:
                    // The editor starts from the raw address text, while the cell shows the
                    // formatted AddressCell text.
                    return Text(role == Qt::EditRole ? node.addressText : AddressCell(node));
                case kColumnIdentifier:
                    // A placeholder row shows "New Node..." but opens an empty editor.
                    if (node.placeholder)
                        return role == Qt::EditRole ? QString() : QStringLiteral("New Node...");
                    return Text(node.nodeIdentifier);
                case kColumnType:
                    return Text(DeviceTypeText(node.deviceType));
                case kColumnShortAddress:
                    return Text(ShortAddressCell(node));
                case kColumnProfile:
                    return Text(node.profile);
                case kColumnUpdateNode:
                    // An empty choice is shown as "Automatic", the same word ChooseUpdater treats
                    // as no choice.
                    return Text(node.updater.empty() ? "Automatic" : node.updater);
                default:
                    return {};
            }
        case Qt::BackgroundRole:
            return FromColourRef(node.background);
        case Qt::ForegroundRole:
            // Every non-white background gets white text. The placeholder's identifier cell is
            // drawn in the announcement colour.
            if (node.background != kColourWhite)
                return QColor(Qt::white);
            if (node.placeholder && index.column() == kColumnIdentifier)
                return FromColourRef(kColourAnnounced);
            return QColor(Qt::black);
        case kProgressRole:
            // Progress is given only for the address column; every other column reports -1.
            return index.column() == kColumnAddress ? node.progress : -1;
        default:
            return {};
    }
}

Qt::ItemFlags CNodeListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Type and short address stay read-only; the other four columns can be edited.
    if (index.column() == kColumnAddress || index.column() == kColumnIdentifier ||
        index.column() == kColumnProfile || index.column() == kColumnUpdateNode)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool CNodeListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Edits are refused while the view is busy, for example during an update run.
    if (!index.isValid() || role != Qt::EditRole || view_.Busy())
        return false;
    const std::string text = value.toString().toLatin1().toStdString();
    switch (index.column()) {
        case kColumnAddress:
            view_.EditAddress(index.row(), text);
            return true;
        case kColumnIdentifier:
            view_.EditIdentifier(index.row(), text);
            return true;
        case kColumnProfile:
            view_.SetProfile(index.row(), text);
            return true;
        case kColumnUpdateNode:
            // The updater choice is written straight into the node and repainted here. The other
            // edits go through the view, which reports changes itself.
            view_.Nodes().At(index.row()).updater = text;
            RowChanged(index.row());
            return true;
        default:
            return false;
    }
}

void CNodeListModel::RowInserted(int row) {
    // The counter changes between begin and end because Qt asks rowCount during endInsertRows; the
    // same holds for removal.
    beginInsertRows({}, row, row);
    ++rows_;
    endInsertRows();
}

void CNodeListModel::RowRemoved(int row) {
    beginRemoveRows({}, row, row);
    --rows_;
    endRemoveRows();
}

void CNodeListModel::RowChanged(int row) {
    // One signal covers every column of the row.
    if (row >= 0 && row < rows_)
        emit dataChanged(index(row, 0), index(row, columns_ - 1));
}

// Reset takes the list's count afresh; it is the way to recover after Clear.
void CNodeListModel::Reset() {
    beginResetModel();
    rows_ = view_.Nodes().Count();
    endResetModel();
}

// When remote updates are switched on, 5 becomes 6 and column 5 is inserted. When they are
// switched off, column 5 is removed.
void CNodeListModel::ColumnsChanged() {
    const int wanted = view_.RemoteUpdates() ? 6 : 5;
    if (wanted > columns_) {
        beginInsertColumns({}, columns_, wanted - 1);
        columns_ = wanted;
        endInsertColumns();
    } else if (wanted < columns_) {
        beginRemoveColumns({}, wanted, columns_ - 1);
        columns_ = wanted;
        endRemoveColumns();
    }
}
