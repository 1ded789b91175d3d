// The "Network Interface" page of the PC Settings tab: a view over CConfigTovoE with the
// redirected ports, their buttons and dialogs, and the network card properties.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "ethernet/ConfigTovoE.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class CConfigTovoEDlg : public QWidget {
    Q_OBJECT

  public:
    explicit CConfigTovoEDlg(std::unique_ptr<CConfigTovoE> logic, QWidget* parent = nullptr);
    ~CConfigTovoEDlg() override;

    CConfigTovoE& Logic() { return *logic_; }
    // Called after "Apply" wrote the ports, so that the port list can be rebuilt.
    void SetPortsChangedCallback(std::function<void()> callback);

    QTreeWidget* PortList() const { return list_; }
    QPushButton* NewPortButton() const { return newPort_; }
    QPushButton* PropertiesButton() const { return properties_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* ChangeIpButton() const { return changeIp_; }
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* DiscardButton() const { return discard_; }
    QPushButton* DiscoveryToolButton() const { return tool_; }
    QComboBox* Cards() const { return cards_; }
    QLabel* CardText() const { return cardText_; }
    // True once the page has loaded its ports and run its first discovery.
    bool Started() const { return started_; }

  signals:
    // The page is busy with a discovery, an IP change or an Apply, or idle again.
    void busyChanged(bool busy);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void StartPage();
    void Redraw();
    void ShowCards();
    void SetBusy(bool busy);
    int SelectedRow() const;
    void NewPort();
    void Properties();
    void DeletePort();
    void ChangeIp();
    void Apply();
    void Discard();

    std::unique_ptr<CConfigTovoE> logic_;
    std::function<void()> portsChanged_;
    QTreeWidget* list_ = nullptr;
    QPushButton* newPort_ = nullptr;
    QPushButton* properties_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* changeIp_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* discard_ = nullptr;
    QPushButton* tool_ = nullptr;
    QComboBox* cards_ = nullptr;
    QLabel* cardText_ = nullptr;
    bool started_ = false;
    bool busy_ = false;
};
