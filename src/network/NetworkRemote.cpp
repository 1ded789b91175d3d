// The network view's remote operations: reading and writing nodes, neighbour tables, and the
// settings and profiles the write uses.
#include <algorithm>
#include <cstdlib>

#include "common/Host.h"
#include "common/Text.h"
#include "modem/Radio.h"
#include "network/NetworkView.h"
#include "serial/CommPort.h"

namespace fs = std::filesystem;

namespace {

// kLqiRequest is sent as two bytes, high first, in header bytes 13 and 14; kLqiTransaction is the
// first payload byte.
constexpr std::uint16_t kLqiRequest = 0x0031;
constexpr std::uint8_t kLqiTransaction = 9;
// Unanswered neighbour requests allowed while no entry is held; an answer does not reset the
// count.
constexpr int kNeighborTimeouts = 3;

// Kind 0 compares trimmed text as hex numbers, so "1A" and "001a" match, with empty matching only
// empty; kind 2 ignores case; any other kind needs the exact text.
bool SameValue(const std::string& a, const std::string& b, int kind) {
    if (kind == 0) {
        const std::string ta = Trim(a), tb = Trim(b);
        if (ta.empty() || tb.empty())
            return ta == tb;
        return std::strtoull(ta.c_str(), nullptr, 16) == std::strtoull(tb.c_str(), nullptr, 16);
    }
    return kind == 2 ? EqualsNoCase(a, b) : a == b;
}

std::uint16_t Destination16(const MeshNode& node) {
    // A node typed in by hand has no known network address.
    return node.networkAddress == 0xFFFF ? 0xFFFE : node.networkAddress;
}

}  // namespace

// All fields are set under receivedMutex_, awaited_ last, after the serial, the command name and
// the cleared reply and status are in place.
void CNetworkView::Await(int marker, std::uint64_t serial, const std::string& command) {
    std::lock_guard lock(receivedMutex_);
    awaitedSerial_ = serial;
    awaitedCommand_ = ApiCommandName(command);
    remoteReply_.clear();
    remoteStatus_ = 0;
    awaited_ = marker;
}

// Sends a query, or with withValue a set carrying the command's value, and waits up to
// responseTimeoutMs_. Returns -1 on no reply or a status of 4 or more, 0 for status 0 and 1 for
// any other status.
int CNetworkView::RemoteExchange(const MeshNode& node, const _ModemCommand& command, bool withValue,
                                 std::uint8_t frameId, std::string* reply) {
    const std::uint64_t serial = node.Serial();
    Await(kAwaitRemoteCommand, serial, command.command);
    if (withValue)
        radio_.SendRemoteSetCommand(serial, Destination16(node), command.command, command.value,
                                    command.Format(), frameId);
    else
        radio_.SendRemoteCommand(serial, Destination16(node), command.command, frameId);
    if (!WaitForReply(responseTimeoutMs_)) {
        // On timeout the wait is called off so no exchange stays marked as pending.
        awaited_ = kAwaitNothing;
        return -1;
    }
    std::lock_guard lock(receivedMutex_);
    // The reply is formatted even when the status is not 0.
    if (reply)
        *reply = FormatApiValue(remoteReply_, command.Format());
    // Status 4 and above: the request never reached the node.
    if (remoteStatus_ >= 4)
        return -1;
    return remoteStatus_ == 0 ? 0 : 1;
}

// Queries each command on every selected node and stores the answers in the commands' values.
// Returns 1 when the port is closed, another operation runs, or a failure stops the read;
// otherwise 0.
int CNetworkView::ReadNodes(std::vector<_ModemCommand>& commands, bool stopAtFirstFailure) {
    if (!portOpen_ || busy_)
        return 1;
    CBusyScope busy(*this);
    std::vector<MeshNode*> targets;
    for (int row : nodes_.SelectedRows())
        targets.push_back(&nodes_.At(row));
    // At least 1 so an empty list cannot divide by zero; with 4 commands progress goes 25, 50, 75,
    // 100, and skipped commands still advance done.
    const int count = std::max<int>(1, static_cast<int>(commands.size()));
    for (MeshNode* node : targets) {
        SetStatus(Format("Reading Node: %s", node->addressText.c_str()));
        SetProgress(RowOf(node), 0);
        bool failed = false;
        int done = 0;
        for (_ModemCommand& command : commands) {
            ++done;
            // Records without a command have nothing to ask a node in API mode.
            if (!IsSentToModem(command) || command.command.empty())
                continue;
            std::string reply;
            const int result = RemoteExchange(*node, command, false, 2, &reply);
            if (result < 0) {
                failed = true;
                break;
            }
            // A reply with a nonzero status below 4 is stored as "ERROR" and reading goes on.
            command.value = result == 0 ? reply : "ERROR";
            SetProgress(RowOf(node), done * 100 / count);
        }
        // A timed-out node is marked failed and the rest of its commands are not asked.
        if (failed) {
            FailRow(node);
            if (stopAtFirstFailure) {
                SetStatus("Read timed out");
                return 1;
            }
            continue;
        }
        FinishRow(node);
    }
    SetStatus("Read Complete");
    return 0;
}

// Programs the listed nodes: network-wide commands go to all nodes when the local module differs,
// other commands only to selected nodes, then each node that was sent anything gets WR. Hands off
// to ota_ when remote updates are on.
void CNetworkView::WriteNodes(const std::vector<_ModemCommand>& commands) {
    if (!portOpen_ || busy_)
        return;
    if (remoteUpdates_) {
        ota_.Run();
        return;
    }
    CBusyScope busy(*this);
    auto profilePath = [this](const std::string& name) { return ProfilePath(name); };
    std::vector<_ModemCommand> own;
    if (nodes_.Count() > 0 && !nodes_.At(0).profile.empty() && profileLoader_)
        profileLoader_(profilePath(nodes_.At(0).profile), true, own);

    // Network-wide commands: the tab's custom-default ones and what the settings hold.
    std::vector<_ModemCommand> networkWide;
    for (const _ModemCommand& command : commands)
        if (command.customDefault)
            networkWide.push_back(command);
    // Settings with an empty value stay out of the network-wide set.
    for (const _ModemCommand& command : settingsCommands_)
        if (!command.value.empty())
            networkWide.push_back(command);
    // A local query that fails or disagrees with the wanted value counts as a network change,
    // which decides both which commands go out and how the write ends.
    bool networkChange = false;
    {
        CPausedDelivery pause(*this);
        for (const _ModemCommand& command : networkWide) {
            std::string local;
            if (!LocalQuery("AT" + ApiCommandName(command.command), local, command.Format()) ||
                !SameValue(local, command.value, command.kind))
                networkChange = true;
        }
    }

    std::vector<MeshNode*> targets;
    for (int row = 0; row < nodes_.Count(); ++row)
        targets.push_back(&nodes_.At(row));
    for (MeshNode* node : targets) {
        const bool selected = node->selected;
        bool sent = false;
        bool failed = false;
        auto send = [&](const _ModemCommand& command) {
            SetStatus(Format("Programming Node: %s", node->addressText.c_str()));
            sent = true;
            return RemoteExchange(*node, command, true, 1, nullptr) == 0;
        };
        // The identifier goes first; if it fails the node gets no other command and no WR.
        if (selected && !node->nodeIdentifier.empty() && !node->placeholder) {
            SetProgress(RowOf(node), 0);
            if (!send({"NI", node->nodeIdentifier, 1, 0, false})) {
                FailRow(node);
                continue;
            }
        }
        std::vector<_ModemCommand> list;
        // A node's own profile replaces the tab's commands for that node.
        if (!node->profile.empty() && profileLoader_) {
            own.clear();
            profileLoader_(profilePath(node->profile), false, own);
            list = own;
        } else {
            list = commands;
        }
        // A network-wide command is appended unless the list already has a custom-default entry of
        // the same name, ignoring case.
        for (const _ModemCommand& command : networkWide)
            if (std::none_of(list.begin(), list.end(), [&](const _ModemCommand& c) {
                    return c.customDefault && EqualsNoCase(c.command, command.command);
                }))
                list.push_back(command);

        const int count = std::max<int>(1, static_cast<int>(list.size()));
        int done = 0;
        for (const _ModemCommand& command : list) {
            ++done;
            if (!IsSentToModem(command) || command.command.empty())
                continue;
            // Custom-default commands go out only on a network change, the rest only to selected
            // nodes.
            if (command.customDefault ? !networkChange : !selected)
                continue;
            SetProgress(RowOf(node), done * 100 / count);
            // A failed command colours the row, but the remaining commands are still sent.
            if (!send(command)) {
                failed = true;
                nodes_.SetColour(RowOf(node), kColourFailed);
            }
        }
        // Nodes that were sent nothing are left as they are, without WR.
        if (!sent)
            continue;
        SetProgress(RowOf(node), -1);
        if (!failed)
            FinishRow(node);
        _ModemCommand write{"WR", "", 0, 0, false};
        if (RemoteExchange(*node, write, false, 1, nullptr) != 0) {
            FailRow(node);
            continue;
        }
        // Without a network change each node is told AC; with one, the local module gets ATNR 1
        // once after all nodes are written.
        if (!networkChange &&
            RemoteExchange(*node, {"AC", "", 0, 0, false}, false, 1, nullptr) != 0)
            FailRow(node);
    }
    if (networkChange) {
        CPausedDelivery pause(*this);
        LocalCommand("ATNR", std::string("1"));
    }
    SetStatus("Programming Complete");
}

// Fetches the neighbour table of the row's node by repeated requests until it is complete, and
// keeps it in fetched_ under the node's serial. Returns false on a closed port, busy view, bad row
// or lost communication.
bool CNetworkView::RetrieveNeighbors(int row) {
    if (!portOpen_ || busy_ || row < 0 || row >= nodes_.Count())
        return false;
    CBusyScope busy(*this);
    MeshNode* node = &nodes_.At(row);
    // ATAO is set and then ATAC sent with delivery paused; ATAC is skipped if ATAO fails. Output
    // goes to "1" for the retrieval and back to "0" on every exit after that succeeds.
    auto setOutput = [this](const char* value) {
        CPausedDelivery pause(*this);
        return LocalCommand("ATAO", std::string(value)) && LocalCommand("ATAC", std::nullopt);
    };
    if (!setOutput("1")) {
        FailRow(node);
        Host().MessageBox("Lost communication with module.", "Error", MsgButtons::Ok,
                          MsgIcon::Error);
        return false;
    }
    {
        std::lock_guard lock(receivedMutex_);
        neighbors_.Clear();
        neighborsComplete_ = false;
    }
    int timeouts = 0;
    std::vector<_NeighborTableEntry> entries;
    for (;;) {
        // The entries are copied under the lock; held is their count at this moment.
        std::size_t held = 0;
        {
            std::lock_guard lock(receivedMutex_);
            entries = neighbors_.Entries();
            held = entries.size();
            if (neighbors_.Complete())
                break;
        }
        const std::uint64_t serial = node->Serial();
        const std::uint16_t address = Destination16(*node);
        std::array<std::uint8_t, 19> header{};
        header[0] = 0;  // frame id
        // Bytes 1 to 8 hold the serial most significant first, 9 and 10 the 16-bit address high
        // first (0x1234 gives 0x12, 0x34); bytes not set stay 0.
        for (int i = 0; i < 8; ++i)
            header[1 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(serial >> (56 - 8 * i));
        header[9] = static_cast<std::uint8_t>(address >> 8);
        header[10] = static_cast<std::uint8_t>(address);
        header[13] = static_cast<std::uint8_t>(kLqiRequest >> 8);
        header[14] = static_cast<std::uint8_t>(kLqiRequest);
        // The second payload byte is the count of entries already held, cut to 8 bits.
        const std::array<std::uint8_t, 2> payload{kLqiTransaction, static_cast<std::uint8_t>(held)};
        Await(kAwaitNeighbors, serial, "");
        radio_.SendExplicitFrame(header, payload);
        // An answer loops back to copy the entries again and check for completion.
        if (WaitForReply(responseTimeoutMs_))
            continue;
        awaited_ = kAwaitNothing;
        // After a timeout with some entries held, the partial table is kept and counted as
        // success.
        if (held > 0)
            break;
        if (++timeouts >= kNeighborTimeouts) {
            FailRow(node);
            setOutput("0");
            Host().MessageBox("Lost communication with module while getting neighbor information.",
                              "Error", MsgButtons::Ok, MsgIcon::Error);
            return false;
        }
    }
    setOutput("0");
    // entries is the last copy taken, so on a timeout it holds what arrived before the final
    // request.
    fetched_[node->Serial()] = entries;
    if (listener_)
        listener_.load()->NeighborsChanged();
    return true;
}

SNetworkSettings CNetworkView::Settings() const {
    SNetworkSettings settings;
    // Milliseconds are shown as whole seconds: 2500 gives "2".
    settings.timeoutSeconds = Format("%u", responseTimeoutMs_ / 1000);
    settings.remoteUpdates = remoteUpdates_;
    // settingsCommands_ index 2 holds encryption, 0 the PAN id, 1 the scan channels and 3 the key,
    // as ApplySettings fills them.
    settings.encryption = settingsCommands_[2].value == "1";
    settings.updaterAddress = updaterAddress_;
    return settings;
}

void CNetworkView::ApplySettings(const SNetworkSettings& settings) {
    // Empty fields leave the current values.
    if (!settings.panId.empty())
        settingsCommands_[0].value = settings.panId;
    if (!settings.scanChannels.empty())
        settingsCommands_[1].value = settings.scanChannels;
    if (!settings.encryptionKey.empty())
        settingsCommands_[3].value = settings.encryptionKey;
    const std::string seconds = Trim(settings.timeoutSeconds);
    // Given in seconds, kept in milliseconds.
    if (!seconds.empty())
        responseTimeoutMs_ =
            static_cast<std::uint32_t>(std::strtoul(seconds.c_str(), nullptr, 10)) * 1000;
    // Turning encryption off writes "0" only over a "1", so an empty value stays empty and
    // WriteNodes keeps it out of the network-wide commands.
    if (settings.encryption)
        settingsCommands_[2].value = "1";
    else if (settingsCommands_[2].value == "1")
        settingsCommands_[2].value = "0";
    // Kept to at most 16 characters.
    updaterAddress_ = settings.updaterAddress.substr(0, 16);
    // Listeners hear of it only when the flag actually changes.
    if (settings.remoteUpdates != remoteUpdates_) {
        remoteUpdates_ = settings.remoteUpdates;
        if (listener_) {
            listener_.load()->UpdateColumnChanged();
            listener_.load()->TitleChanged();
        }
    }
}

// Leading slashes and backslashes are dropped and backslashes become '/', so "\sub\a.pro" and
// "/sub/a.pro" both give netpro/sub/a.pro, the form ScanProfiles lists.
fs::path CNetworkView::ProfilePath(const std::string& name) const {
    std::string relative = name;
    while (!relative.empty() && (relative.front() == '/' || relative.front() == '\\'))
        relative.erase(relative.begin());
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return NetproFolder() / relative;
}

// The first folder in home_ named netpro in any case is used; directory errors are ignored and the
// fallback home_/"netpro" may not exist.
fs::path CNetworkView::NetproFolder() const {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(home_, error))
        if (entry.is_directory(error) && EqualsNoCase(entry.path().filename().string(), "netpro"))
            return entry.path();
    return home_ / "netpro";
}

void CNetworkView::ScanProfiles() {
    // The list always starts with an empty name, even when no netpro folder exists.
    profiles_ = {""};
    const fs::path root = NetproFolder();
    std::error_code error;
    if (!fs::is_directory(root, error))
        return;
    // Each folder's profiles, then its subfolders depth first; names in sorted order.
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        std::vector<fs::path> files, subfolders;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory(error)) {
                // Folders whose names start with '.' are skipped.
                if (!name.empty() && name[0] != '.')
                    subfolders.push_back(entry.path());
            } else if (EqualsNoCase(entry.path().extension().string(), ".pro")) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        // Subfolders are sorted in reverse before being pushed, so the smallest name is popped
        // first: with a.pro and folders x and y, a.pro comes first, then all of x, then y.
        std::sort(subfolders.rbegin(), subfolders.rend());
        for (const fs::path& file : files)
            profiles_.push_back("/" + file.lexically_relative(root).generic_string());
        folders.insert(folders.end(), subfolders.begin(), subfolders.end());
    }
}
