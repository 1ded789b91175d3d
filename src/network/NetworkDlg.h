// The "Network" window: a view over CNetworkView with its menu, the node list with its
// colours, drop-downs and per-row progress, the status line, the "Network Map" page, and
// printing of the list.
#pragma once

#include <QWidget>
#include <functional>

#include "network/NetworkView.h"

class CMeshMapWidget;
class CNodeListModel;
class QAction;
class QLabel;
class QPrinter;
class QTabWidget;
class QTableView;
class QTimer;

class CNetworkDlg : public QWidget, public CNetworkViewListener {
    Q_OBJECT

  public:
    explicit CNetworkDlg(CNetworkView& view, QWidget* parent = nullptr);
    ~CNetworkDlg() override;

    CNetworkView& Logic() const { return view_; }
    QTableView* List() const { return list_; }
    CMeshMapWidget* Map() const { return map_; }
    QTabWidget* Pages() const { return pages_; }
    QLabel* StatusLine() const { return status_; }
    // The menu command with this object name.
    QAction* Command(const char* name) const;

    // Asks for a file: save or open, with the filter and default suffix. Empty when cancelled.
    std::function<QString(bool save, const QString& filter, const QString& suffix)> chooseFile;
    // Sets the printer up with the user; false when cancelled.
    std::function<bool(QPrinter& printer)> choosePrinter;
    // Prints the list on a printer that is set up; false when nothing could be printed.
    bool Print(QPrinter& printer);

    void RowInserted(int row) override;
    void RowRemoved(int row) override;
    void RowChanged(int row) override;
    void ListCleared() override;
    void SelectionChanged() override;
    void StatusChanged() override;
    void TitleChanged() override;
    void ProgressChanged(int row) override;
    void ReceivedWaiting() override;
    void CountdownStarted() override;
    void UpdateColumnChanged() override;
    void NeighborsChanged() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildMenu(class QMenuBar* bar);
    void Run(const std::function<void()>& command);
    void UserSelectionChanged();
    void RefreshCommands();
    void MapChanged();
    void RefreshMap();
    void SizeColumns();
    void SaveList();
    void LoadList();
    void PrintList();
    void NetworkSettings();
    void GetNeighbors();
    void SaveImage();

    CNetworkView& view_;
    CNodeListModel* model_;
    QTableView* list_;
    CMeshMapWidget* map_;
    QTabWidget* pages_;
    QLabel* status_;
    QTimer* countdown_;
    QAction* portCommand_ = nullptr;
    bool syncing_ = false;
    bool mapPending_ = false;
    bool running_ = false;
};
