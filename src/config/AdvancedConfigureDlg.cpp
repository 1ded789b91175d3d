// Modem Configuration window: draws CAdvancedConfigure and forwards lists, buttons, menu
// commands and entries.
#include "config/AdvancedConfigureDlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "common/HomeFolder.h"
#include "common/Host.h"
#include "config/AdvancedConfigure.h"
#include "config/SetStringDlg.h"
#include "network/NetworkDlg.h"
#include "network/NetworkView.h"
#include "network/OtaFirmwareFile.h"
#include "widgets/TreeCtrlEx.h"
#include "wifi/WifiScanDlg.h"

namespace {

// Widths in pixels of the set button and value edit, and the gap between an item's text and its
// editor. PlaceEditor uses them: an item text at x=20 and 100 wide puts the editor at x=122.
constexpr int kSetButtonWidth = 45;
constexpr int kValueEditWidth = 96;
constexpr int kEditorGap = 2;
constexpr int kStatusMinimumWidth = 120;
constexpr int kCheckBoxGap = 16;
// The Load and Save dialogs list only files matching this pattern. For a saved name with no
// suffix, ChooseProfilePath adds "pro".
constexpr const char* kProfileFilter = "Profiles (*.pro)";

// Texts are single-byte throughout: one character per byte.
QString Text(const std::string& text) {
    // Latin-1 maps each byte 0 to 255 onto the code point of the same value. A string from Text
    // therefore comes back through Bytes as the same bytes.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Characters up to U+00FF become the single byte of the same value. The logic receives this form
// of list entries, edits and set strings.
std::string Bytes(const QString& text) {
    return text.toLatin1().toStdString();
}

// With auto-default off, the button never becomes the default button that Enter presses when the
// page sits inside a dialog.
QPushButton* MakeButton(const char* caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// The list is sized for at least eight characters, not for its longest entry. Long modem or
// function set names therefore do not widen the window.
QComboBox* MakeList(const char* name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(8);
    return list;
}

// Signals are blocked, so clearing and reselecting does not report a change back to the logic. A
// selection of -1 leaves no entry chosen.
void FillList(QComboBox* list, const std::vector<std::string>& entries, int selection) {
    const QSignalBlocker block(list);
    list->clear();
    for (const std::string& entry : entries)
        list->addItem(Text(entry));
    list->setCurrentIndex(selection);
}

// Each command is parented to the page, which owns it. AddMenuCommands places the commands into a
// menu the caller supplies.
QAction* MakeCommand(const char* text, const char* name, QObject* parent) {
    auto* action = new QAction(QString::fromLatin1(text), parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// A hidden editor is also disabled, so it cannot keep focus or take keys while out of sight.
void Hide(QWidget* widget) {
    widget->hide();
    widget->setEnabled(false);
}

}  // namespace

// The controls must exist before SetView, because the logic then calls the view methods below, and
// they use tree_ and the lists. The tree is filled from the model first, then InitTab scans and
// loads through those calls. The lists, label, help text and button states are then copied once.
// The hexadecimal box is set with signals blocked, so building the page does not run
// ShowHexadecimalToggled.
CAdvancedConfigureDlg::CAdvancedConfigureDlg(CAdvancedConfigure& config, QWidget* parent)
    : QWidget(parent), config_(config) {
    setObjectName(QStringLiteral("modemConfigurationPage"));
    BuildControls();
    config_.SetView(this);
    tree_->Fill(config_.Model().Tree());
    config_.InitTab();
    ListsChanged();
    ModemLabelChanged(config_.Selection().ModemLabel());
    HelpTextChanged(config_.Help().Text());
    OperationStateChanged();
    const QSignalBlocker block(showHexadecimal_);
    showHexadecimal_->setChecked(config_.Model().HexDisplay());
}

// The logic's pointer to network_ is cleared first. networkDlg_ was built on *network_, so it is
// deleted here while network_ still exists; the unique_ptr member goes only after this body.
// Detaching the view last stops any further calls into this page.
CAdvancedConfigureDlg::~CAdvancedConfigureDlg() {
    config_.SetRemoteNodes(nullptr);
    delete networkDlg_;
    config_.SetView(nullptr);
}

// The view and its dialog are built on the first call only; later calls just show and raise the
// same dialog. The profile loader ignores its bool argument and fills the command list through
// LoadProfileCommands. Once SetRemoteNodes runs, Read and Write act on the nodes selected in this
// view.
CNetworkDlg* CAdvancedConfigureDlg::ShowNetworkView() {
    if (!networkDlg_) {
        network_ = std::make_unique<CNetworkView>(config_.Radio(), HomeFolderPath());
        network_->SetModuleNames(config_.ModuleNames());
        network_->SetProfileLoader(
            [this](const std::filesystem::path& path, bool, std::vector<_ModemCommand>& commands) {
                return config_.LoadProfileCommands(path, commands);
            });
        // An over-the-air update sends a node the firmware beside its profile's descriptor,
        // else the one of the modem type chosen on this tab.
        network_->OtaUpdate().SetFirmwareLocator([this](const std::filesystem::path& profile) {
            const CDescriptorCatalogue& catalogue = config_.Selection().Catalogue();
            return OtaFirmwareForNode(profile, catalogue.SelectedPath(), catalogue.AllPaths());
        });
        config_.SetRemoteNodes(network_.get());
        networkDlg_ = new CNetworkDlg(*network_, this);
    }
    networkDlg_->show();
    networkDlg_->raise();
    return networkDlg_;
}

// All widgets are created, wired and laid out here. Each port operation is wrapped in Run, so a
// press while another operation runs is ignored.
void CAdvancedConfigureDlg::BuildControls() {
    modemLabel_ = new QLabel(this);
    modemLabel_->setObjectName(QStringLiteral("modemLabel"));
    QFont labelFont = modemLabel_->font();
    labelFont.setBold(true);
    modemLabel_->setFont(labelFont);
    // A long modem name is cut rather than widening the window.
    modemLabel_->setSizePolicy(QSizePolicy::Ignored, modemLabel_->sizePolicy().verticalPolicy());

    modemList_ = MakeList("modemList", this);
    functionSetList_ = MakeList("functionSetList", this);
    versionList_ = MakeList("versionList", this);
    // Only a change of entry is a list change.
    connect(modemList_, &QComboBox::activated, this, [this](int index) {
        // activated fires even when the user reselects the current entry. Modem and function set
        // changes pass the entry text to the logic; a version change passes the index.
        if (index != config_.Selection().Catalogue().ModemSelection())
            config_.OnModemChanged(Bytes(modemList_->itemText(index)));
    });
    connect(functionSetList_, &QComboBox::activated, this, [this](int index) {
        if (index != config_.Selection().Catalogue().FunctionSetSelection())
            config_.OnFunctionSetChanged(Bytes(functionSetList_->itemText(index)));
    });
    connect(versionList_, &QComboBox::activated, this, [this](int index) {
        if (index != config_.Selection().Catalogue().VersionSelection())
            config_.OnVersionChanged(index);
    });

    read_ = MakeButton("Read", "read", this);
    write_ = MakeButton("Write ", "write", this);
    programRadio_ = MakeButton("Program Radio", "programRadio", this);
    restore_ = MakeButton("Restore", "restore", this);
    clearScreen_ = MakeButton("Clear Screen", "clearScreen", this);
    showDefaults_ = MakeButton("Show Defaults", "showDefaults", this);
    save_ = MakeButton("Save", "save", this);
    load_ = MakeButton("Load", "load", this);
    downloadNewVersions_ = MakeButton("Download new versions...", "downloadNewVersions", this);
    oem_ = MakeButton("OEM", "oem", this);
    // ReadPressed decides between Read and Verify from the current mode.
    connect(read_, &QPushButton::clicked, this, &CAdvancedConfigureDlg::ReadPressed);
    // Write and Program Radio run the same operation.
    for (QPushButton* write : {write_, programRadio_})
        connect(write, &QPushButton::clicked, this,
                [this] { Run([this] { config_.WriteParameters(); }); });
    connect(restore_, &QPushButton::clicked, this,
            [this] { Run([this] { config_.RestoreDefaults(); }); });
    connect(downloadNewVersions_, &QPushButton::clicked, this,
            [this] { Run([this] { config_.DownloadNewVersions(); }); });
    connect(oem_, &QPushButton::clicked, this,
            [this] { Run([this] { config_.CreateOemFirmwareFile(); }); });
    // Clear Screen and Show Defaults act on the model directly, without Run. OperationStateChanged
    // enables them only when idle and not verifying.
    connect(clearScreen_, &QPushButton::clicked, this,
            [this] { config_.Model().ClearParameters(); });
    connect(showDefaults_, &QPushButton::clicked, this, [this] { config_.Model().ShowDefaults(); });
    connect(save_, &QPushButton::clicked, this, &CAdvancedConfigureDlg::SaveProfile);
    connect(load_, &QPushButton::clicked, this, &CAdvancedConfigureDlg::LoadProfile);

    alwaysUpdateFirmware_ = new QCheckBox(QStringLiteral("Always Update Firmware"), this);
    alwaysUpdateFirmware_->setObjectName(QStringLiteral("alwaysUpdateFirmware"));
    showHexadecimal_ = new QCheckBox(QStringLiteral("Show Hexadecimal"), this);
    showHexadecimal_->setObjectName(QStringLiteral("showHexadecimal"));
    // The box's toggled signal and the menu command's triggered signal both carry the new checked
    // state into AlwaysUpdateFirmwareChosen.
    connect(alwaysUpdateFirmware_, &QCheckBox::toggled, this,
            &CAdvancedConfigureDlg::AlwaysUpdateFirmwareChosen);
    connect(showHexadecimal_, &QCheckBox::toggled, this,
            &CAdvancedConfigureDlg::ShowHexadecimalToggled);

    saveProfileCommand_ = MakeCommand("Save Profile", "saveProfileCommand", this);
    loadProfileCommand_ = MakeCommand("Load Profile", "loadProfileCommand", this);
    alwaysUpdateFirmwareCommand_ =
        MakeCommand("Always Update Firmware", "alwaysUpdateFirmwareCommand", this);
    // Both commands are checkable, so triggering one flips its check mark before the slot runs.
    // OperationStateChanged then sets the mark from the logic's state.
    alwaysUpdateFirmwareCommand_->setCheckable(true);
    verifyCommand_ = MakeCommand("Verify...", "verifyCommand", this);
    verifyCommand_->setCheckable(true);
    downloadNewVersionsCommand_ =
        MakeCommand("Download new versions", "downloadNewVersionsCommand", this);
    // The menu command clicks the button, so it takes the same Run path. QAbstractButton::click
    // does nothing while the button is disabled.
    connect(downloadNewVersionsCommand_, &QAction::triggered, downloadNewVersions_,
            &QPushButton::click);
    remoteConfigurationCommand_ =
        MakeCommand("Remote Configuration...", "remoteConfigurationCommand", this);
    connect(remoteConfigurationCommand_, &QAction::triggered, this,
            &CAdvancedConfigureDlg::ShowNetworkView);
    connect(saveProfileCommand_, &QAction::triggered, this, &CAdvancedConfigureDlg::SaveProfile);
    connect(loadProfileCommand_, &QAction::triggered, this, &CAdvancedConfigureDlg::LoadProfile);
    connect(alwaysUpdateFirmwareCommand_, &QAction::triggered, this,
            &CAdvancedConfigureDlg::AlwaysUpdateFirmwareChosen);
    connect(verifyCommand_, &QAction::triggered, this, &CAdvancedConfigureDlg::VerifyCommand);

    tree_ = new CTreeCtrlEx(this);
    tree_->setObjectName(QStringLiteral("parameterTree"));
    // A change of current item asks the logic for the editor to show. When the tree reports that
    // its items moved, the open editor is placed again beside its item.
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            &CAdvancedConfigureDlg::SelectionChanged);
    connect(tree_, &CTreeCtrlEx::itemsMoved, this, &CAdvancedConfigureDlg::PlaceEditor);
    // A click on the selected item brings back the editor that Escape put away.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // editor_ is null after Escape. Clicking the already current item does not emit
        // currentItemChanged, so the selection is replayed here.
        if (!editor_ && item == tree_->currentItem())
            SelectionChanged();
    });

    // The editors live inside the tree so that they sit on its items.
    valueEdit_ = new QLineEdit(tree_->viewport());
    valueEdit_->setObjectName(QStringLiteral("valueEdit"));
    connect(valueEdit_, &QLineEdit::textEdited, this, &CAdvancedConfigureDlg::EntryChanged);
    valueList_ = new QComboBox(tree_->viewport());
    valueList_->setObjectName(QStringLiteral("valueList"));
    valueList_->setEditable(true);
    // Typed text is never inserted as a new entry. Only a chosen entry is applied, by its index,
    // and emptying the line clears the choice; other typing is not passed on.
    valueList_->setInsertPolicy(QComboBox::NoInsert);
    connect(valueList_, &QComboBox::activated, this,
            [this](int index) { config_.Editor().ApplyChoice(index); });
    connect(valueList_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty())
            config_.Editor().ClearChoice();
    });
    setButton_ = new QPushButton(tree_->viewport());
    setButton_->setObjectName(QStringLiteral("setButton"));
    setButton_->setAutoDefault(false);
    connect(setButton_, &QPushButton::clicked, this, &CAdvancedConfigureDlg::SetButtonPressed);
    // Every editor starts hidden and disabled. The filter is installed on each editor and on the
    // combo box's own line edit, so Escape pressed in any of them reaches eventFilter.
    for (QWidget* editor : {static_cast<QWidget*>(valueEdit_), static_cast<QWidget*>(valueList_),
                            static_cast<QWidget*>(setButton_)}) {
        Hide(editor);
        editor->installEventFilter(this);
    }
    valueList_->lineEdit()->installEventFilter(this);

    helpPane_ = new QPlainTextEdit(this);
    helpPane_->setObjectName(QStringLiteral("helpPane"));
    helpPane_->setReadOnly(true);

    // The start text is overwritten by OperationStateChanged. Keeping the size when hidden
    // reserves the row for the status text and the bar.
    statusText_ = new QLabel(QStringLiteral("Entering Command Mode"), this);
    statusText_->setObjectName(QStringLiteral("statusText"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(false);
    for (QWidget* widget : {static_cast<QWidget*>(statusText_), static_cast<QWidget*>(progress_)}) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
        widget->hide();
    }

    // Captions sit in row 0 and lists in row 1. Extra width is shared 2:3:1 between modem,
    // function set and version.
    auto* lists = new QGridLayout;
    const char* captions[] = {"Modem", "Function Set", "Version"};
    QComboBox* listControls[] = {modemList_, functionSetList_, versionList_};
    const int stretches[] = {2, 3, 1};
    for (int i = 0; i < 3; ++i) {
        lists->addWidget(new QLabel(QString::fromLatin1(captions[i]), this), 0, i);
        lists->addWidget(listControls[i], 1, i);
        lists->setColumnStretch(i, stretches[i]);
    }

    auto* buttons = new QGridLayout;
    // Two rows of five buttons. The port operations are in the top row; the screen, profile and
    // OEM commands are in the bottom row.
    QPushButton* rows[2][5] = {
        {read_, write_, programRadio_, restore_, downloadNewVersions_},
        {clearScreen_, showDefaults_, save_, load_, oem_},
    };
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 5; ++column)
            buttons->addWidget(rows[row][column], row, column);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(alwaysUpdateFirmware_);
    boxes->addSpacing(kCheckBoxGap);
    boxes->addWidget(showHexadecimal_);
    boxes->addStretch(1);
    // The status text and progress bar have a row of their own that stays when they are
    // hidden, so the panes below keep their place; a long status text never widens the
    // window.
    statusText_->setSizePolicy(QSizePolicy::Ignored, statusText_->sizePolicy().verticalPolicy());
    statusText_->setMinimumWidth(kStatusMinimumWidth);
    auto* operation = new QHBoxLayout;
    operation->addWidget(statusText_, 1);
    operation->addWidget(progress_, 1);

    // The tree gets two thirds of added width and the help pane one third. Neither pane can be
    // collapsed to nothing.
    auto* panes = new QSplitter(Qt::Horizontal, this);
    panes->setObjectName(QStringLiteral("panes"));
    panes->addWidget(tree_);
    panes->addWidget(helpPane_);
    panes->setStretchFactor(0, 2);
    panes->setStretchFactor(1, 1);
    panes->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modemLabel_);
    layout->addLayout(lists);
    layout->addLayout(buttons);
    layout->addLayout(boxes);
    layout->addLayout(operation);
    // The splitter alone has stretch, so it takes all extra height.
    layout->addWidget(panes, 1);
}

// The commands go in groups separated by separators, all ahead of before. With a null before, Qt
// appends them to the menu's end, and no trailing separator is added.
void CAdvancedConfigureDlg::AddMenuCommands(QMenu* menu, QAction* before) {
    menu->insertActions(before, {saveProfileCommand_, loadProfileCommand_});
    menu->insertSeparator(before);
    menu->insertActions(before, {alwaysUpdateFirmwareCommand_, verifyCommand_});
    menu->insertSeparator(before);
    menu->insertAction(before, downloadNewVersionsCommand_);
    menu->insertAction(before, remoteConfigurationCommand_);
    if (before)
        menu->insertSeparator(before);
}

// Editors are hidden first because their item is about to go away. Blocking the tree's signals
// keeps the deletion from running SelectionChanged.
void CAdvancedConfigureDlg::TreeReset() {
    EditorsHidden();
    const QSignalBlocker block(tree_);
    tree_->DeleteAllItems();
}

// Ids the model does not know are ignored. Group items are opened as they are added, so their
// parameters are visible at once.
void CAdvancedConfigureDlg::TreeItemAdded(TreeItemId id) {
    const STreeItem* item = config_.Model().Tree().Item(id);
    if (!item)
        return;
    const QSignalBlocker block(tree_);
    tree_->AddItem(*item);
    if (item->image == TreeImage::Group)
        tree_->Item(id)->setExpanded(true);
}

void CAdvancedConfigureDlg::TreeItemChanged(TreeItemId id) {
    const STreeItem* item = config_.Model().Tree().Item(id);
    if (!item)
        return;
    tree_->UpdateItem(*item);
    // The editor stays beside its item's text as the value part of the label changes.
    if (id == editorItem_)
        PlaceEditor();
}

// The selection is cleared with signals blocked, so no editor request reaches the logic.
void CAdvancedConfigureDlg::TreeSelectionCleared() {
    const QSignalBlocker block(tree_);
    tree_->setCurrentItem(nullptr);
    tree_->clearSelection();
}

void CAdvancedConfigureDlg::TreeToolTipsEnabled() {
    tree_->EnableToolTips();
}

// Each "\r\n" in the logic's text becomes a single line break in the pane.
void CAdvancedConfigureDlg::HelpTextChanged(const std::string& text) {
    QString shown = Text(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    helpPane_->setPlainText(shown);
}

void CAdvancedConfigureDlg::ModemLabelChanged(const std::string& label) {
    modemLabel_->setText(Text(label));
}

// The lists are refilled before the button states are updated, because the enabling of the
// function set and version lists depends on the catalogue.
void CAdvancedConfigureDlg::ListsChanged() {
    const CDescriptorCatalogue& catalogue = config_.Selection().Catalogue();
    FillList(modemList_, catalogue.Modems(), catalogue.ModemSelection());
    FillList(functionSetList_, catalogue.FunctionSets(), catalogue.FunctionSetSelection());
    FillList(versionList_, catalogue.VersionTexts(), catalogue.VersionSelection());
    OperationStateChanged();
}

// The flag is not used here; the state is read again from the selection.
void CAdvancedConfigureDlg::FirmwareChoiceEnabled(bool) {
    OperationStateChanged();
}

// The logic's Write permission is cached here and combined with Idle in OperationStateChanged.
void CAdvancedConfigureDlg::WriteEnabled(bool enabled) {
    writeEnabled_ = enabled;
    OperationStateChanged();
}

// Clearing editor_ and editorItem_ makes PlaceEditor, TreeItemChanged and the Escape filter treat
// no editor as open. The choice list is emptied with its signals blocked.
void CAdvancedConfigureDlg::EditorsHidden() {
    editor_ = nullptr;
    editorItem_ = kNoTreeItem;
    Hide(valueEdit_);
    Hide(setButton_);
    Hide(valueList_);
    const QSignalBlocker block(valueList_);
    valueList_->clear();
}

// Every enabled state is derived from Idle, verify mode and the selection, so any caller can run
// this after any change. Program Radio stays off in verify mode even though Write, which runs the
// same operation, stays on.
void CAdvancedConfigureDlg::OperationStateChanged() {
    const CDescriptorSelection& selection = config_.Selection();
    const bool idle = Idle();
    const bool verifying = config_.VerifyMode();
    // Verify mode leaves Read (captioned "Verify"), Write and "Always Update Firmware".
    const bool commands = idle && !verifying;
    read_->setText(QString::fromLatin1(verifying ? "Verify" : "Read"));
    read_->setEnabled(idle);
    write_->setEnabled(idle && writeEnabled_);
    programRadio_->setEnabled(commands && writeEnabled_);
    for (QWidget* control : {static_cast<QWidget*>(restore_), static_cast<QWidget*>(clearScreen_),
                             static_cast<QWidget*>(showDefaults_), static_cast<QWidget*>(save_),
                             static_cast<QWidget*>(load_), static_cast<QWidget*>(oem_),
                             static_cast<QWidget*>(showHexadecimal_)})
        control->setEnabled(commands);
    modemList_->setEnabled(idle);
    functionSetList_->setEnabled(idle && selection.FunctionSetListEnabled());
    versionList_->setEnabled(idle && selection.Catalogue().VersionsEnabled());
    const bool firmwareChoice = idle && selection.AlwaysUpdateFirmwareEnabled();
    alwaysUpdateFirmware_->setEnabled(firmwareChoice);
    {
        // Signals are blocked, so setting the box does not call AlwaysUpdateFirmwareChosen again.
        // The menu action's setChecked does not emit triggered, so it needs no blocker.
        const QSignalBlocker block(alwaysUpdateFirmware_);
        alwaysUpdateFirmware_->setChecked(selection.AlwaysUpdateFirmware());
    }
    downloadNewVersions_->setEnabled(commands && config_.WebUpdateAvailable());
    downloadNewVersionsCommand_->setEnabled(downloadNewVersions_->isEnabled());
    saveProfileCommand_->setEnabled(commands);
    loadProfileCommand_->setEnabled(commands);
    alwaysUpdateFirmwareCommand_->setEnabled(firmwareChoice);
    alwaysUpdateFirmwareCommand_->setChecked(selection.AlwaysUpdateFirmware());
    verifyCommand_->setEnabled(idle);
    verifyCommand_->setText(QString::fromLatin1(verifying ? "Verify" : "Verify..."));
    verifyCommand_->setChecked(verifying);
    statusText_->setText(Text(config_.StatusText()));
    statusText_->setVisible(config_.StatusVisible());
    progress_->setVisible(config_.ProgressVisible());
    progress_->setEnabled(config_.ProgressVisible());
    // A range of 0 to 0 would turn the bar into a busy indicator. A maximum of 0 becomes 0 to 1
    // instead.
    progress_->setRange(0, std::max(config_.ProgressMaximum(), 1));
    ProgressChanged();
}

void CAdvancedConfigureDlg::ProgressChanged() {
    progress_->setValue(config_.ProgressPosition());
}

// Only Escape counts, and only while an editor is open and the key was pressed in it or in the
// combo box's line edit. Returning true consumes that key; every other event goes to the base
// class.
bool CAdvancedConfigureDlg::eventFilter(QObject* watched, QEvent* event) {
    // An open drop-down takes its own Escape; this one reaches the editor itself.
    if (event->type() == QEvent::KeyPress && editor_ &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) &&
        (watched == editor_ || watched == valueList_->lineEdit())) {
        CancelEntry();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The logic drops the entry first, then the editor is hidden. Focus goes back to the tree so the
// keyboard keeps working there.
void CAdvancedConfigureDlg::CancelEntry() {
    config_.Editor().CancelEntry();
    EditorsHidden();
    tree_->setFocus();
}

// In verify mode the logic's Select is called with false.
void CAdvancedConfigureDlg::SelectionChanged() {
    // While an operation runs the help pane is its own; selections wait for the end.
    if (!Idle())
        return;
    ShowEditor(config_.Editor().Select(tree_->SelectedItemId(), !config_.VerifyMode()));
}

// Any editor already open is hidden first. With no selected parameter, or a request of kind None,
// nothing stays open.
void CAdvancedConfigureDlg::ShowEditor(const SEditorRequest& request) {
    EditorsHidden();
    const ModemParameter* parameter = config_.Editor().SelectedParameter();
    if (!parameter)
        return;
    switch (request.kind) {
        case EditorKind::ChoiceList: {
            const QSignalBlocker block(valueList_);
            int widest = 0;
            for (const std::string& choice : request.choices) {
                valueList_->addItem(Text(choice));
                widest = std::max(widest, valueList_->fontMetrics().horizontalAdvance(
                                              valueList_->itemText(valueList_->count() - 1)));
            }
            valueList_->setCurrentIndex(request.choiceSelection);
            // The drop-down fits the longest entry.
            valueList_->view()->setMinimumWidth(widest + 2 * valueList_->fontMetrics().height());
            valueList_->setEnabled(true);
            editor_ = valueList_;
            break;
        }
        case EditorKind::ValueEdit:
            valueEdit_->setText(Text(request.editText));
            valueEdit_->setEnabled(true);
            editor_ = valueEdit_;
            break;
        case EditorKind::SetButton:
            setButton_->setText(Text(request.buttonCaption));
            setButton_->setEnabled(true);
            editor_ = setButton_;
            break;
        case EditorKind::None:
            return;
    }
    // Once shown, the editor takes focus, and a value edit has its text selected, so typing
    // replaces the whole value.
    editorItem_ = parameter->treeItem;
    PlaceEditor();
    editor_->setFocus();
    if (editor_ == valueEdit_)
        valueEdit_->selectAll();
}

// An empty text rectangle for the item hides the editor without closing it. A later PlaceEditor
// call can show it again once the item has a rectangle.
void CAdvancedConfigureDlg::PlaceEditor() {
    if (!editor_)
        return;
    const QRect text = tree_->ItemTextRect(editorItem_);
    if (text.isEmpty()) {
        editor_->hide();
        return;
    }
    int width = kSetButtonWidth;
    if (editor_ == valueEdit_)
        width = kValueEditWidth;
    else if (editor_ == valueList_)
        width = valueList_->sizeHint().width();
    editor_->setGeometry(text.x() + text.width() + kEditorGap, text.y(), width, text.height());
    editor_->show();
}

// Each keystroke is sent to the logic. A refused entry puts back the logic's text with the cursor
// at its end. textEdited fires only for user edits, so this setText does not come back here.
void CAdvancedConfigureDlg::EntryChanged(const QString& text) {
    const SEntryResult result = config_.Editor().ApplyEntry(Bytes(text));
    if (!result.refused)
        return;
    valueEdit_->setText(Text(result.editText));
    valueEdit_->setCursorPosition(static_cast<int>(valueEdit_->text().size()));
}

void CAdvancedConfigureDlg::SetButtonPressed() {
    if (!config_.Editor().SelectedParameter())
        return;
    // A "B;1" button's message is shown by the logic; strings open the dialog and "B;0" the
    // access point scan, which the tab does not wait for.
    const ButtonAction action = config_.Editor().PressSetButton();
    // A scan window the user has hidden is deleted and replaced by a new one. A window still
    // showing is only raised.
    if (action == ButtonAction::AccessPointScan) {
        if (scanWindow_ && scanWindow_->isHidden()) {
            delete scanWindow_;
            scanWindow_ = nullptr;
        }
        if (!scanWindow_)
            scanWindow_ = new CWifiScanDlg(config_.Radio(), this);
        scanWindow_->show();
        scanWindow_->raise();
        return;
    }
    if (action != ButtonAction::SetString)
        return;
    // The string dialog is modal. After it closes, the button is placed again only if it is still
    // the open editor, since the item's text may have changed.
    CSetStringDlg dialog(config_.Editor().StringEntry(), this);
    if (dialog.exec() == QDialog::Accepted)
        config_.Editor().ApplySetString(dialog.Result());
    if (editor_ == setButton_) {
        PlaceEditor();
        setButton_->setFocus();
    }
}

// The edit's text is converted only when the value edit is the open editor and holds text. In
// every other case the logic switches base with an empty text.
void CAdvancedConfigureDlg::ShowHexadecimalToggled(bool hex) {
    const bool editShown = editor_ == valueEdit_;
    const std::string converted =
        config_.OnShowHexadecimal(hex, editShown ? Bytes(valueEdit_->text()) : std::string());
    if (editShown && !valueEdit_->text().isEmpty())
        valueEdit_->setText(Text(converted));
}

void CAdvancedConfigureDlg::AlwaysUpdateFirmwareChosen(bool on) {
    config_.Selection().SetAlwaysUpdateFirmware(on);
    // The check box and the menu's check mark show what the selection took.
    OperationStateChanged();
}

// running_ makes Idle false, so a second command, or a tree selection, arriving while this one
// runs is ignored. The controls are disabled before the command and re-enabled after it. The
// command's own result is not used here; the outcome reaches the page through the logic's state.
void CAdvancedConfigureDlg::Run(const std::function<void()>& command) {
    if (!Idle())
        return;
    running_ = true;
    OperationStateChanged();
    command();
    running_ = false;
    OperationStateChanged();
}

// The logic's ButtonsEnabled also counts, so operations it runs outside Run keep the page locked
// as well.
bool CAdvancedConfigureDlg::Idle() const {
    return !running_ && config_.ButtonsEnabled();
}

void CAdvancedConfigureDlg::ReadPressed() {
    Run([this] {
        if (config_.VerifyMode())
            config_.VerifyParameters();
        else
            config_.ReadParameters();
    });
}

// An empty path means the dialog was cancelled. A failed save reports the path and the error's
// message.
void CAdvancedConfigureDlg::SaveProfile() {
    const std::filesystem::path path = ChooseProfilePath(QFileDialog::AcceptSave);
    if (path.empty())
        return;
    if (const std::error_code error = config_.SaveProfile(path))
        Host().MessageBox("Error saving profile\n" + path.string() + "\n" + error.message(),
                          "Error", MsgButtons::Ok, MsgIcon::Error);
}

// The tree is cleared first, so values the profile lacks do not survive from before. Success means
// ReadProfile returned 0.
bool CAdvancedConfigureDlg::LoadProfile() {
    const std::filesystem::path path = ChooseProfilePath(QFileDialog::AcceptOpen);
    if (path.empty())
        return false;
    config_.ClearParameters();
    return config_.ReadProfile(path) == 0;
}

// Entering verify mode needs a profile to have been loaded. Leaving it needs nothing.
void CAdvancedConfigureDlg::VerifyCommand() {
    if (config_.VerifyMode())
        config_.SetVerifyMode(false);
    else if (LoadProfile())
        config_.SetVerifyMode(true);
    // Without a profile the mode, and the check mark that triggering changed, stay as they were.
    OperationStateChanged();
}

// The dialog opens in the folder last chosen and remembers the new one. Overwrite confirmation is
// kept on, and Load accepts only an existing file. The chosen name is converted with
// QFile::encodeName into the path's bytes.
std::filesystem::path CAdvancedConfigureDlg::ChooseProfilePath(QFileDialog::AcceptMode mode) {
    const bool save = mode == QFileDialog::AcceptSave;
    QFileDialog dialog(this, QString::fromLatin1(save ? "Save Profile" : "Load Profile"),
                       profileFolder_, QString::fromLatin1(kProfileFilter));
    dialog.setObjectName(QStringLiteral("profileDialog"));
    // Qt's own dialog looks the same on every desktop and can be answered by tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("pro"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    profileFolder_ = QFileInfo(chosen).absolutePath();
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}
