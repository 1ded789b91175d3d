// The "Network" window.
#include "network/NetworkDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "common/HomeFolder.h"
#include "common/Host.h"
#include "network/MeshMapWidget.h"
#include "network/NetworkSettingsDlg.h"
#include "network/NodeListModel.h"
#include "network/Printer.h"

namespace {

// All texts from the view are turned into QString as Latin-1.
QString Text(const std::string& text) {
    return QString::fromLatin1(text.c_str());
}

// Draws a row's progress bar in its first cell and offers drop-downs for the profile and
// updater cells.
class CNodeDelegate : public QStyledItemDelegate {
  public:
    // Holds the view by reference, so the view must outlive the delegate.
    CNodeDelegate(CNetworkView& view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // The bar is drawn over the cell's normal painting. A progress role below 0 means no bar.
        const int progress = index.data(kProgressRole).toInt();
        if (progress < 0)
            return;
        const QRect bar = option.rect.adjusted(2, 3, -2, -3);
        painter->save();
        painter->fillRect(bar, Qt::white);
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        gradient.setColorAt(0, QColor(0x30, 0x80, 0x30));
        gradient.setColorAt(1, QColor(0x90, 0xE0, 0x90));
        // The filled width is proportional, e.g. 50% of a 100 px bar fills 50 px.
        painter->fillRect(QRect(bar.left(), bar.top(), bar.width() * progress / 100, bar.height()),
                          gradient);
        painter->setPen(Qt::gray);
        painter->drawRect(bar);
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Only the profile and Update Node columns get a drop-down. Its entries are the view's
        // list as it is when the editor opens.
        if (index.column() != kColumnProfile && index.column() != kColumnUpdateNode)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->setObjectName(index.column() == kColumnProfile ? QStringLiteral("profileChoice")
                                                            : QStringLiteral("updaterChoice"));
        const std::vector<std::string>& entries =
            index.column() == kColumnProfile ? view_.Profiles() : view_.UpdaterChoices();
        for (const std::string& entry : entries)
            box->addItem(Text(entry));
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // Preselects the cell's current text in the drop-down.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

  private:
    CNetworkView& view_;
};

// The object name is what Command() later finds the action by.
QAction* AddCommand(QMenu* menu, const char* text, const char* name) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

CNetworkDlg::CNetworkDlg(CNetworkView& view, QWidget* parent)
    : QWidget(parent, Qt::Window), view_(view) {
    setObjectName(QStringLiteral("networkView"));
    resize(760, 520);
    model_ = new CNodeListModel(view_, this);
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("nodeList"));
    list_->setModel(model_);
    // The delegate is parented to the list and is deleted with it.
    list_->setItemDelegate(new CNodeDelegate(view_, list_));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setShowGrid(true);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(20);
    list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed);
    list_->horizontalHeader()->setStretchLastSection(true);
    // User changes to the table selection are copied into the view's node list by
    // UserSelectionChanged.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CNetworkDlg::UserSelectionChanged);

    map_ = new CMeshMapWidget(this);
    // A map click goes through the view's node list rather than the table. The table is then
    // scrolled to the row.
    connect(map_, &CMeshMapWidget::NodeClicked, this, [this](int row) {
        view_.Nodes().SelectOnly(row);
        list_->scrollTo(model_->index(row, 0));
    });
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("networkPages"));
    pages_->addTab(list_, QStringLiteral("Node List"));
    pages_->addTab(map_, QStringLiteral("Network Map"));
    // A tab switch redoes the layout; RefreshMap does nothing unless the map page is current.
    connect(pages_, &QTabWidget::currentChanged, this, [this] { RefreshMap(); });

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("networkStatus"));
    countdown_ = new QTimer(this);
    countdown_->setInterval(1000);
    // Ticks every second until the view's CountdownTick returns false.
    connect(countdown_, &QTimer::timeout, this, [this] {
        if (!view_.CountdownTick())
            countdown_->stop();
    });

    auto* bar = new QMenuBar(this);
    BuildMenu(bar);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(pages_, 1);
    layout->addWidget(status_);

    // Returns an empty string when the dialog is cancelled. The dialog opens in the home folder.
    chooseFile = [this](bool save, const QString& filter, const QString& suffix) {
        QFileDialog dialog(this, save ? QStringLiteral("Save") : QStringLiteral("Open"));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(suffix);
        dialog.setDirectory(QString::fromStdString(HomeFolderPath().string()));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    choosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };

    view_.SetBaseTitle("Network");
    // The listener is set only once every widget exists, since its callbacks touch the model, the
    // list and the status label. The three calls below then show the first texts.
    view_.SetListener(this);
    TitleChanged();
    StatusChanged();
    RefreshCommands();
}

CNetworkDlg::~CNetworkDlg() {
    // The port is closed and the listener cleared, so the view no longer calls back into this
    // window.
    view_.ClosePort();
    view_.SetVisible(false);
    view_.SetListener(nullptr);
}

void CNetworkDlg::BuildMenu(QMenuBar* bar) {
    portCommand_ = bar->addAction(QStringLiteral("Open &Com Port"));
    portCommand_->setObjectName(QStringLiteral("comPort"));
    // The port toggle and Discover run through Run, which disables the commands while they work.
    connect(portCommand_, &QAction::triggered, this,
            [this] { Run([this] { view_.TogglePort(); }); });
    QAction* discover = bar->addAction(QStringLiteral("&Discover"));
    discover->setObjectName(QStringLiteral("discover"));
    connect(discover, &QAction::triggered, this, [this] { Run([this] { view_.Discover(); }); });

    QMenu* nodes = bar->addMenu(QStringLiteral("&Node List"));
    connect(AddCommand(nodes, "&Add Node", "addNode"), &QAction::triggered, this, [this] {
        const int row = view_.AddNode();
        // AddNode gives a negative row when no row was added.
        if (row >= 0)
            list_->scrollTo(model_->index(row, 0));
    });
    connect(AddCommand(nodes, "&Delete Node", "deleteNode"), &QAction::triggered, this,
            [this] { view_.DeleteNode(); });
    connect(AddCommand(nodes, "&Clear List", "clearList"), &QAction::triggered, this,
            [this] { view_.ClearList(); });
    QMenu* select = nodes->addMenu(QStringLiteral("Select"));
    connect(AddCommand(select, "All", "selectAll"), &QAction::triggered, this,
            [this] { view_.SelectAll(); });
    connect(AddCommand(select, "Routers", "selectRouters"), &QAction::triggered, this,
            [this] { view_.SelectRouters(); });
    connect(AddCommand(select, "End Devices", "selectEndDevices"), &QAction::triggered, this,
            [this] { view_.SelectEndDevices(); });
    nodes->addSeparator();
    connect(AddCommand(nodes, "&Save", "saveList"), &QAction::triggered, this,
            &CNetworkDlg::SaveList);
    connect(AddCommand(nodes, "&Load", "loadList"), &QAction::triggered, this,
            &CNetworkDlg::LoadList);
    connect(AddCommand(nodes, "&Print", "print"), &QAction::triggered, this,
            &CNetworkDlg::PrintList);
    nodes->addSeparator();
    connect(AddCommand(nodes, "Get &Neighbors", "getNeighbors"), &QAction::triggered, this,
            &CNetworkDlg::GetNeighbors);
    connect(AddCommand(nodes, "Save &Image...", "saveImage"), &QAction::triggered, this,
            &CNetworkDlg::SaveImage);

    QAction* settings = bar->addAction(QStringLiteral("Network Settings..."));
    settings->setObjectName(QStringLiteral("networkSettings"));
    connect(settings, &QAction::triggered, this, &CNetworkDlg::NetworkSettings);

    // A firmware update of many nodes can be stopped between pages; the node being written
    // is finished or left with a message saying so.
    QAction* stop = bar->addAction(QStringLiteral("Stop &Update"));
    stop->setObjectName(QStringLiteral("stopUpdate"));
    // The action starts disabled; RefreshCommands enables it only while an update runs and no
    // cancel has been asked for.
    stop->setEnabled(false);
    connect(stop, &QAction::triggered, this, [this] {
        view_.OtaUpdate().RequestCancel();
        RefreshCommands();
    });
}

QAction* CNetworkDlg::Command(const char* name) const {
    // The names given to RefreshCommands must match those set in BuildMenu, since the result is
    // used without a null check.
    return findChild<QAction*>(QString::fromLatin1(name));
}

void CNetworkDlg::Run(const std::function<void()>& command) {
    // A command started while another is still running, for example from events processed inside
    // it, is ignored.
    if (running_)
        return;
    running_ = true;
    RefreshCommands();
    command();
    running_ = false;
    RefreshCommands();
}

void CNetworkDlg::RefreshCommands() {
    // Idle means no Run command is active and the view is not busy. Discover and Get Neighbors
    // also need an open port. Save, Print, Save Image and the Select entries are left enabled.
    const bool idle = !running_ && !view_.Busy();
    const bool open = view_.PortOpen();
    portCommand_->setText(open ? QStringLiteral("Close &Com Port")
                               : QStringLiteral("Open &Com Port"));
    portCommand_->setEnabled(idle);
    for (const char* name : {"discover", "getNeighbors"})
        Command(name)->setEnabled(idle && open);
    for (const char* name : {"addNode", "deleteNode", "clearList", "loadList", "networkSettings"})
        Command(name)->setEnabled(idle);
    const COtaUpdate& update = view_.OtaUpdate();
    Command("stopUpdate")->setEnabled(update.Running() && !update.CancelRequested());
}

void CNetworkDlg::RowInserted(int row) {
    // Each row callback updates the table model first, then schedules a map layout.
    model_->RowInserted(row);
    MapChanged();
}

void CNetworkDlg::RowRemoved(int row) {
    model_->RowRemoved(row);
    MapChanged();
}

void CNetworkDlg::RowChanged(int row) {
    model_->RowChanged(row);
    MapChanged();
}

void CNetworkDlg::ListCleared() {
    model_->Reset();
    MapChanged();
}

void CNetworkDlg::SelectionChanged() {
    // syncing_ stops the table's own selectionChanged signal from feeding back into
    // UserSelectionChanged while the view's selection is copied in.
    syncing_ = true;
    QItemSelection selection;
    const int last = model_->columnCount() - 1;
    // Each selected row is selected across all its columns, and ClearAndSelect replaces the old
    // selection.
    for (int row : view_.Nodes().SelectedRows())
        selection.select(model_->index(row, 0), model_->index(row, last));
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
    MapChanged();
}

void CNetworkDlg::UserSelectionChanged() {
    if (syncing_)
        return;
    CNodeList& nodes = view_.Nodes();
    // The loop is bounded by both the list and the model, in case their row counts differ.
    for (int row = 0; row < nodes.Count() && row < model_->rowCount(); ++row)
        nodes.At(row).selected = list_->selectionModel()->isRowSelected(row, {});
    MapChanged();
}

void CNetworkDlg::StatusChanged() {
    status_->setText(Text(view_.Status()));
    RefreshCommands();
}

void CNetworkDlg::TitleChanged() {
    setWindowTitle(Text(view_.Title()));
    RefreshCommands();
}

void CNetworkDlg::ProgressChanged(int row) {
    // Progress only repaints the row; the map is left as it is.
    model_->RowChanged(row);
}

void CNetworkDlg::ReceivedWaiting() {
    // On the receive thread: the records are merged on the window's thread.
    QMetaObject::invokeMethod(
        this, [this] { view_.ProcessReceived(); }, Qt::QueuedConnection);
}

void CNetworkDlg::CountdownStarted() {
    countdown_->start();
}

void CNetworkDlg::UpdateColumnChanged() {
    model_->ColumnsChanged();
    SizeColumns();
}

void CNetworkDlg::NeighborsChanged() {
    MapChanged();
}

void CNetworkDlg::MapChanged() {
    // Many changes within one pass of the event loop give one layout. The flag is cleared before
    // RefreshMap, so a change made during it schedules another.
    if (mapPending_)
        return;
    mapPending_ = true;
    QTimer::singleShot(0, this, [this] {
        mapPending_ = false;
        RefreshMap();
    });
}

void CNetworkDlg::RefreshMap() {
    // The layout is computed only while the map page is shown.
    if (pages_->currentWidget() == map_)
        map_->SetMap(LayoutMeshMap(view_.Nodes(), view_.FetchedNeighbors()));
}

void CNetworkDlg::SizeColumns() {
    const int scroll = list_->verticalScrollBar()->sizeHint().width();
    const int width =
        list_->viewport()->width() + (list_->verticalScrollBar()->isVisible() ? scroll : 0);
    // The usable width is the viewport plus any visible scroll bar, less two scroll-bar widths and
    // 62 px, and at least 64. The first five columns get 18, 15, 10, 12 and 12 sixty-fourths of
    // it; e.g. 640 gives 180, 150, 100, 120 and 120 px. The last column stretches, so it is
    // skipped.
    const int usable = std::max(64, width - 2 * scroll - 62);
    static const int kSixtyFourths[] = {18, 15, 10, 12, 12};
    for (int column = 0; column < model_->columnCount() - 1 && column < 5; ++column)
        list_->setColumnWidth(column, usable * kSixtyFourths[column] / 64);
}

void CNetworkDlg::showEvent(QShowEvent* event) {
    // The columns are sized after the base show, once the layout has real sizes.
    view_.SetVisible(true);
    QWidget::showEvent(event);
    SizeColumns();
}

void CNetworkDlg::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; the port is closed now, and the destructor repeats both
    // steps.
    view_.ClosePort();
    view_.SetVisible(false);
    QWidget::closeEvent(event);
}

void CNetworkDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    SizeColumns();
}

void CNetworkDlg::SaveList() {
    const QString path =
        chooseFile(true, QStringLiteral("Network List (*.netlst)"), QStringLiteral("netlst"));
    if (path.isEmpty())
        return;
    // A non-zero error code is shown in a message box with its message.
    if (std::error_code error = view_.SaveList(path.toStdString()))
        Host().MessageBox("Could not save " + path.toStdString() + ": " + error.message(), "Error",
                          MsgButtons::Ok, MsgIcon::Error);
}

void CNetworkDlg::LoadList() {
    const QString path =
        chooseFile(false, QStringLiteral("Network List (*.netlst)"), QStringLiteral("netlst"));
    if (!path.isEmpty())
        view_.LoadList(path.toStdString());
}

bool CNetworkDlg::Print(QPrinter& printer) {
    CPrinter out(printer);
    // The print job takes the application's name, or a fixed name when it has none. A printer that
    // fails to start prints nothing.
    if (!out.Start(QApplication::applicationName().isEmpty() ? QStringLiteral("Korvane")
                                                             : QApplication::applicationName()))
        return false;
    for (const std::string& line : view_.PrintLines())
        out.PrintLine(Text(line));
    out.End();
    return true;
}

void CNetworkDlg::PrintList() {
    QPrinter printer(QPrinter::HighResolution);
    // A cancelled print dialog prints nothing and shows no message.
    if (!choosePrinter(printer))
        return;
    if (!Print(printer))
        Host().MessageBox("The printer could not be started.", "Error", MsgButtons::Ok,
                          MsgIcon::Error);
}

void CNetworkDlg::NetworkSettings() {
    CNetworkSettingsDlg dialog(view_.Settings(), this);
    // The settings are applied only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        view_.ApplySettings(dialog.Result());
}

void CNetworkDlg::GetNeighbors() {
    Run([this] {
        // Neighbours are fetched for each selected row in order. The first failure stops the loop,
        // and later rows are not fetched.
        for (int row : view_.Nodes().SelectedRows())
            if (!view_.RetrieveNeighbors(row))
                break;
    });
}

void CNetworkDlg::SaveImage() {
    // The map page is shown first, because RefreshMap lays out only while it is current.
    pages_->setCurrentWidget(map_);
    RefreshMap();
    const QString path =
        chooseFile(true, QStringLiteral("Images (*.png *.svg)"), QStringLiteral("png"));
    // The default suffix is png; a path ending in ".svg" makes an SVG file.
    if (!path.isEmpty() && !map_->SaveImage(path))
        Host().MessageBox("Could not write the image " + path.toStdString(), "Error",
                          MsgButtons::Ok, MsgIcon::Error);
}
