// The Modem Configuration tab's Read and Write while the network view is open: one selected
// node is read into the tree, the tree's values are written to the selected nodes.
#include "common/Host.h"
#include "config/AdvancedConfigure.h"
#include "config/ConfigView.h"
#include "config/DescriptorHeader.h"
#include "config/RemoteNodes.h"
#include "modem/Radio.h"

// Returns false when no network view is attached; otherwise it reports what the attached view says
// about remote mode.
bool CAdvancedConfigure::RemoteActive() const {
    return remote_ && remote_->RemoteActive();
}

void CAdvancedConfigure::ReadRemoteParameters() {
    // A read must target exactly one node. With zero or several nodes selected, the notice is
    // shown and nothing in the tree, help or editor is cleared.
    if (remote_->SelectedNodeCount() != 1) {
        Host().MessageBox("To read you must select only one node", "Notice", MsgButtons::Ok,
                          MsgIcon::Information);
        return;
    }
    // The editor selection is dropped before the parameters are cleared so the editor is not left
    // pointing at a record that is about to be replaced.
    editor_.ClearSelection();
    model_.ClearParameters();
    help_.Clear();
    // This first progress maximum comes from the old parameter list. Once a descriptor has been
    // chosen, the maximum is recomputed from the new list.
    BeginOperation(static_cast<int>(model_.Parameters().size()) + 5);
    SetStatus("Reading remote node");

    // The lambda lets each failure path return early, while the label refresh, the result text and
    // EndOperation after it still run exactly once.
    auto read = [&]() {
        std::vector<_ModemCommand> identity{{"HV", "", 0, 0, false}, {"VR", "", 0, 1, false}};
        // The node counts as silent on any of these: a non-zero result, an empty reply to either
        // identity command, or a hardware version reply of "ERROR".
        if (remote_->ReadNodes(identity, true) != 0 || identity[0].value.empty() ||
            identity[1].value.empty() || identity[0].value == "ERROR") {
            help_.Append("The node did not answer.\r\n");
            return false;
        }
        std::string typeNumber;
        std::uint32_t rest = 0;
        SplitHardwareVersion(identity[0].value, typeNumber, rest);
        // The descriptor is chosen by type number and version. When none matches, the user may
        // rescan the descriptor folders, which allows exactly one more try.
        if (!selection_.SelectDescriptorForModem(typeNumber, identity[1].value)) {
            const MsgAnswer answer = Host().MessageBox(
                "The modem configuration file was not found. Would you like to check the web "
                "site for updates? (Recommended)",
                "Question", MsgButtons::YesNo, MsgIcon::Question);
            if (answer != MsgAnswer::Yes)
                return false;
            selection_.ScanDescriptorFolders();
            if (!selection_.SelectDescriptorForModem(typeNumber, identity[1].value)) {
                Host().MessageBox("Modem configuration file not found after update.", "Error",
                                  MsgButtons::Ok, MsgIcon::Error);
                return false;
            }
        }
        // After selection the model holds the new descriptor's parameters, so the progress maximum
        // is set again from their count.
        progressMaximum_ = static_cast<int>(model_.Parameters().size()) + 5;
        SetStatus("Reading AT Commands");
        std::vector<_ModemCommand> list = model_.BuildReadList();
        // stopAtFirstFailure is true, so with one node a non-zero result means either the port is
        // closed or the node did not answer.
        if (remote_->ReadNodes(list, true) != 0) {
            help_.Append("The node stopped answering.\r\n");
            return false;
        }
        // Replies reach the model only when the whole list was read; a partial read leaves the
        // parameters as the descriptor selection left them.
        model_.ApplyReadReplies(list);
        return true;
    };
    const bool ok = read();
    // Labels are refreshed on success and failure alike, because the parameters were already
    // cleared before the read.
    model_.RefreshLabels(false);
    help_.Append(ok ? kReadOk : kReadFailed);
    EndOperation();
    // After a read, the Write button follows WriteEnabled, which may have changed now that a
    // descriptor is selected.
    if (view_)
        view_->WriteEnabled(WriteEnabled());
}

// Always returns true. Per-node results are not collected here; the network window marks the nodes
// that did not take their values.
bool CAdvancedConfigure::WriteRemoteParameters() {
    BeginOperation(1);
    help_.Clear();
    SetStatus("Writing remote nodes");
    // One write list, built from all current parameters, goes to every selected node. Unlike
    // reading, there is no check on the node count.
    remote_->WriteNodes(BuildWriteList(model_.Parameters()));
    help_.Set(
        "Remote write finished: nodes that did not take their values are shown in dark "
        "red in the Network window.");
    EndOperation();
    return true;
}

// Returns false and leaves commands untouched when ReadProfile fails. Otherwise the list is built
// from the model's parameters after the profile was read.
bool CAdvancedConfigure::LoadProfileCommands(const std::filesystem::path& path,
                                             std::vector<_ModemCommand>& commands) {
    if (ReadProfile(path) != 0)
        return false;
    commands = BuildWriteList(model_.Parameters());
    return true;
}

// Maps type number to display name for each descriptor file whose header reads as complete.
// emplace keeps the first name when a type number repeats.
std::map<std::string, std::string> CAdvancedConfigure::ModuleNames() const {
    std::map<std::string, std::string> names;
    for (const std::filesystem::path& path : selection_.Catalogue().AllPaths()) {
        DescriptorHeader header;
        if (ReadDescriptorHeaderFile(path, header) == HeaderStatus::Complete)
            names.emplace(header.typeNumber, header.displayName);
    }
    return names;
}
