// The "Modem Configuration" tab: a view over CAdvancedConfigure with the Modem, Function Set
// and Version lists, the parameter tree with its value editors, the help pane, status text,
// progress bar, buttons, check boxes and the commands of the tab's menu.
#pragma once

#include <QFileDialog>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "config/ConfigView.h"
#include "config/ValueEditor.h"

class CAdvancedConfigure;
class CNetworkDlg;
class CNetworkView;
class CTreeCtrlEx;
class CWifiScanDlg;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class CAdvancedConfigureDlg : public QWidget, public CConfigView {
    Q_OBJECT

  public:
    // Sets the tab up (InitTab) and shows it.
    explicit CAdvancedConfigureDlg(CAdvancedConfigure& config, QWidget* parent = nullptr);
    ~CAdvancedConfigureDlg() override;

    CAdvancedConfigure& Logic() const { return config_; }
    CTreeCtrlEx* Tree() const { return tree_; }
    QLineEdit* ValueEdit() const { return valueEdit_; }
    QComboBox* ValueList() const { return valueList_; }
    QPushButton* SetButton() const { return setButton_; }

    // "Remote Configuration...": the network window, made on first use.
    CNetworkDlg* ShowNetworkView();
    CNetworkDlg* NetworkWindow() const { return networkDlg_; }

    // Puts the tab's menu commands into the menu, before the entry given (or at its end).
    void AddMenuCommands(QMenu* menu, QAction* before);

    void TreeReset() override;
    void TreeItemAdded(TreeItemId id) override;
    void TreeItemChanged(TreeItemId id) override;
    void TreeSelectionCleared() override;
    void TreeToolTipsEnabled() override;
    void HelpTextChanged(const std::string& text) override;
    void ModemLabelChanged(const std::string& label) override;
    void ListsChanged() override;
    void FirmwareChoiceEnabled(bool enabled) override;
    void WriteEnabled(bool enabled) override;
    void EditorsHidden() override;
    void OperationStateChanged() override;
    void ProgressChanged() override;

  protected:
    // Escape in an editor cancels the entry.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CancelEntry();
    void BuildControls();
    void SelectionChanged();
    void ShowEditor(const SEditorRequest& request);
    // Moves the visible editor beside the selected item's text.
    void PlaceEditor();
    void EntryChanged(const QString& text);
    void SetButtonPressed();
    void ShowHexadecimalToggled(bool hex);
    void AlwaysUpdateFirmwareChosen(bool on);

    // Runs a command of the logic with the page's controls off until it returns: Restore and
    // the prompts wait on the user while events are handled.
    void Run(const std::function<void()>& command);
    // No command of the page is running.
    bool Idle() const;
    void ReadPressed();
    void SaveProfile();
    // True when a profile was chosen and read.
    bool LoadProfile();
    void VerifyCommand();
    // The profile path the user picks in a file dialog; empty when cancelled.
    std::filesystem::path ChooseProfilePath(QFileDialog::AcceptMode mode);

    CAdvancedConfigure& config_;
    QLabel* modemLabel_ = nullptr;
    QComboBox* modemList_ = nullptr;
    QComboBox* functionSetList_ = nullptr;
    QComboBox* versionList_ = nullptr;
    CTreeCtrlEx* tree_ = nullptr;
    QLineEdit* valueEdit_ = nullptr;
    QComboBox* valueList_ = nullptr;
    QPushButton* setButton_ = nullptr;
    // The access point scan window, modeless; made again when it was closed.
    CWifiScanDlg* scanWindow_ = nullptr;
    QWidget* editor_ = nullptr;  // the one of the three that is shown, or none
    TreeItemId editorItem_ = kNoTreeItem;
    QPlainTextEdit* helpPane_ = nullptr;
    QLabel* statusText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* programRadio_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* clearScreen_ = nullptr;
    QPushButton* showDefaults_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* downloadNewVersions_ = nullptr;
    QPushButton* oem_ = nullptr;
    QCheckBox* alwaysUpdateFirmware_ = nullptr;
    QCheckBox* showHexadecimal_ = nullptr;
    QAction* saveProfileCommand_ = nullptr;
    QAction* loadProfileCommand_ = nullptr;
    QAction* alwaysUpdateFirmwareCommand_ = nullptr;
    QAction* verifyCommand_ = nullptr;
    QAction* downloadNewVersionsCommand_ = nullptr;
    QAction* remoteConfigurationCommand_ = nullptr;
    std::unique_ptr<CNetworkView> network_;
    CNetworkDlg* networkDlg_ = nullptr;
    // What the logic last said about Write (a loaded profile allows it without a descriptor).
    bool writeEnabled_ = false;
    bool running_ = false;
    QString profileFolder_;
};
