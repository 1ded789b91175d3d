// The node list as a Qt table model: the view's columns, row colours, the "New Node..."
// placeholder, per-row progress, and cell edits handed back to the network view.
#pragma once

#include <QAbstractTableModel>

class CNetworkView;

enum NodeColumn : int {
    kColumnAddress = 0,
    kColumnIdentifier,
    kColumnType,
    kColumnShortAddress,
    kColumnProfile,
    kColumnUpdateNode,
};

// The row's progress in percent (-1 none), for the delegate that draws it.
inline constexpr int kProgressRole = Qt::UserRole + 1;

class CNodeListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit CNodeListModel(CNetworkView& view, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The list changed after the fact: the model follows one row at a time.
    void RowInserted(int row);
    void RowRemoved(int row);
    void RowChanged(int row);
    void Reset();
    void ColumnsChanged();

  private:
    CNetworkView& view_;
    int rows_ = 0;
    int columns_ = 5;
};
