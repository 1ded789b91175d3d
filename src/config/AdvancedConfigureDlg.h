// The "Modem Configuration" tab: a view over CAdvancedConfigure with the Modem, Function Set
// and Version lists, the parameter tree with its value editors, the help pane, status text,
// progress bar, buttons and check boxes.
#pragma once

#include <QWidget>

#include "config/ConfigView.h"
#include "config/ValueEditor.h"

class CAdvancedConfigure;
class CTreeCtrlEx;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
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

    void TreeReset() override;
    void TreeItemAdded(TreeItemId id) override;
    void TreeItemChanged(TreeItemId id) override;
    void TreeSelectionCleared() override;
    void TreeToolTipsEnabled() override;
    void HelpTextChanged(const std::string& text) override;
    void ModemLabelChanged(const std::string& label) override;
    void ListsChanged() override;
    void FirmwareChoiceEnabled(bool enabled) override;
    void EditorsHidden() override;
    void OperationStateChanged() override;
    void ProgressChanged() override;

  private:
    void BuildControls();
    void SelectionChanged();
    void ShowEditor(const SEditorRequest& request);
    // Moves the visible editor beside the selected item's text.
    void PlaceEditor();
    void EntryChanged(const QString& text);
    void SetButtonPressed();
    void ShowHexadecimalToggled(bool hex);

    CAdvancedConfigure& config_;
    QLabel* modemLabel_ = nullptr;
    QComboBox* modemList_ = nullptr;
    QComboBox* functionSetList_ = nullptr;
    QComboBox* versionList_ = nullptr;
    CTreeCtrlEx* tree_ = nullptr;
    QLineEdit* valueEdit_ = nullptr;
    QComboBox* valueList_ = nullptr;
    QPushButton* setButton_ = nullptr;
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
};
