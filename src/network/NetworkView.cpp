// The network view's port, discovery, receive dispatcher and list commands.
#include "network/NetworkView.h"

#include <algorithm>

#include "common/AtomicFile.h"
#include "common/Host.h"
#include "common/Text.h"
#include "modem/Radio.h"
#include "network/NetworkListFile.h"
#include "serial/CommPort.h"
#include "serial/PerformanceTimer.h"

namespace {

// Frame-type bytes are compared with the first byte of a frame's data in Dispatch. The two 16-bit
// values are cluster IDs, compared with the big-endian cluster field of an explicit receive frame.
constexpr std::uint8_t kNodeIdentification = 0x95;
constexpr std::uint8_t kTransmitStatus = 0x8B;
constexpr std::uint8_t kExplicitRx = 0x91;
constexpr std::uint8_t kRemoteResponse = 0x97;
constexpr std::uint8_t kFirmwareStatus = 0xA0;
constexpr std::uint16_t kLqiResponse = 0x8031;
constexpr std::uint16_t kLinkTest = 0x0011;
// Serial time-out set while the view holds the port open.
constexpr std::uint32_t kViewPortTimeoutMs = 200;

// Reads count bytes starting at at, most significant first. For example {0x12, 0x34} gives 0x1234.
// Nothing is bounds-checked, so callers test the frame length before calling, and count must not
// exceed 8.
std::uint64_t ReadBe(const std::vector<std::uint8_t>& data, std::size_t at, std::size_t count) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i)
        v = v << 8 | data[at + i];
    return v;
}

}  // namespace

void CNetworkView::SetBusy(bool busy) {
    busy_ = busy;
    if (CNetworkViewListener* listener = listener_.load())
        listener->StatusChanged();
}

// Returns false when no monitor runs, so ResumeDelivery starts none. pausing_ is raised around
// StopMonitor because OnReceive checks it on each pass: its loop then ends instead of draining
// further frames, and the monitor can stop.
bool CNetworkView::PauseDelivery() {
    if (!monitoring_)
        return false;
    pausing_ = true;
    radio_.Port().StopMonitor();
    pausing_ = false;
    return true;
}

// Restarts the monitor only if PauseDelivery actually stopped it.
void CNetworkView::ResumeDelivery(bool paused) {
    if (paused)
        radio_.Port().StartMonitor(this);
}

// The update choice list always starts with "Automatic". RefreshUpdaterChoices keeps that entry in
// first place.
CNetworkView::CNetworkView(CRadio& radio, std::filesystem::path homeFolder)
    : radio_(radio), home_(std::move(homeFolder)) {
    settingsCommands_ = {{"ID", "", 0, 0, true},
                         {"SC", "", 0, 0, true},
                         {"EE", "", 0, 0, true},
                         {"KY", "", 2, 0, true}};
    updaterChoices_ = {"Automatic"};
    ScanProfiles();
}

// Closing here stops the monitor and restores the module's earlier API mode before the view is
// destroyed.
CNetworkView::~CNetworkView() {
    if (portOpen_)
        ClosePort();
}

void CNetworkView::SetListener(CNetworkViewListener* listener) {
    listener_ = listener;
    nodes_.SetListener(listener);
}

void CNetworkView::SetBaseTitle(const std::string& title) {
    baseTitle_ = title;
    if (listener_)
        listener_.load()->TitleChanged();
}

// For example, base "Network" with remote updates on and port COM3 gives "Network [Firmware Update
// Mode]  [COM3]". The doubled space comes from the appended text's trailing space.
std::string CNetworkView::Title() const {
    std::string title = baseTitle_;
    if (remoteUpdates_)
        title += " [Firmware Update Mode] ";
    if (portOpen_)
        title = Format("%s [%s]", title.c_str(), radio_.PortName().c_str());
    return title;
}

void CNetworkView::SetStatus(const std::string& text) {
    status_ = text;
    if (listener_)
        listener_.load()->StatusChanged();
}

// Out-of-range rows are ignored. This lets FailRow and FinishRow pass the -1 that RowOf returns
// for a node no longer in the list.
void CNetworkView::SetProgress(int row, int percent) {
    if (row < 0 || row >= nodes_.Count())
        return;
    nodes_.At(row).progress = percent;
    if (listener_)
        listener_.load()->ProgressChanged(row);
}

bool CNetworkView::TogglePort() {
    if (portOpen_) {
        ClosePort();
        return true;
    }
    return OpenPort();
}

// The module's API mode is saved before API mode is forced on, and ClosePort restores it. On
// failure no flag changes. monitoring_ records whether StartMonitor succeeded, because
// PauseDelivery and ClosePort stop the monitor only in that case.
bool CNetworkView::OpenPort() {
    if (portOpen_)
        return true;
    if (!radio_.Open()) {
        Host().MessageBox(DescribeOpenError(radio_.PortName(), radio_.Port().LastOpenError()),
                          "Error", MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    portOpen_ = true;
    savedApiMode_ = radio_.ApiMode();
    radio_.SetApiMode(true);
    radio_.Port().SetTimeout(kViewPortTimeoutMs);
    monitoring_ = radio_.Port().StartMonitor(this);
    if (listener_)
        listener_.load()->TitleChanged();
    return true;
}

// Monitoring stops before the port closes. The API mode saved at open is put back afterwards.
void CNetworkView::ClosePort() {
    if (!portOpen_)
        return;
    if (monitoring_)
        radio_.Port().StopMonitor();
    monitoring_ = false;
    radio_.Close();
    radio_.SetApiMode(savedApiMode_);
    portOpen_ = false;
    if (listener_)
        listener_.load()->TitleChanged();
}

bool CNetworkView::LocalCommand(const std::string& command,
                                const std::optional<std::string>& value) {
    return radio_.SendCommand(command, value);
}

bool CNetworkView::LocalQuery(const std::string& command, std::string& reply, ValueFormat format) {
    return radio_.QueryCommand(command, reply, format);
}

// countdown_ is -1 when no count-down runs. For example, a 10000 ms time-out with countdown_ 3
// appends "Timeout 7".
void CNetworkView::RefreshCountStatus() {
    std::string text = Format("#Nodes %d  #End Nodes %d", nodes_.Count(), nodes_.EndDeviceCount());
    if (countdown_ >= 0)
        text += Format("    Timeout %d", static_cast<int>(responseTimeoutMs_ / 1000) - countdown_);
    SetStatus(text);
}

// Discovery does nothing while the port is closed or a remote operation runs. Delivery stays
// paused while the window thread queries the local module. The scope's destructor resumes it on
// the early returns too, and always before the discovery request goes out.
void CNetworkView::Discover() {
    if (!portOpen_ || busy_)
        return;
    {
        CPausedDelivery pause(*this);
        LocalCommand("ATNO", std::string("2"));
        std::string typeCode;
        std::uint32_t revision = 0;
        radio_.ReadHardwareVersion(typeCode, revision);
        if (typeCode.empty()) {
            Host().MessageBox("Lost communication with module.", "Error", MsgButtons::Ok,
                              MsgIcon::Error);
            return;
        }
        if (typeCode == "0" && revision == 0) {
            Host().MessageBox("Module does not support network discover", "Error", MsgButtons::Ok,
                              MsgIcon::Error);
            return;
        }
        // Legacy records apply only to VA24 and VAP24 modules whose version reply begins with a
        // character below '8', such as "7…". An empty reply leaves it false.
        legacyRecords_ = false;
        auto name = moduleNames_.find(typeCode);
        if (name != moduleNames_.end() && (name->second == "VA24" || name->second == "VAP24")) {
            std::string version;
            LocalQuery("ATVR", version, ValueFormat::Number);
            legacyRecords_ = !version.empty() && version[0] < '8';
        }
    }
    // Every row is recoloured before the request, and the records that answer are merged back in
    // through ProcessReceived.
    nodes_.MarkAllStale(kColourDiscovering);
    radio_.SendApiFrame(std::vector<std::uint8_t>{kApiAtQueue, 1, 'N', 'D'});
    // A count-down runs only for time-outs longer than the 6000 ms default. The listener then
    // calls CountdownTick once a second.
    if (responseTimeoutMs_ > kDefaultResponseTimeoutMs) {
        countdown_ = 0;
        if (listener_)
            listener_.load()->CountdownStarted();
    }
    RefreshCountStatus();
}

// With a 10000 ms time-out, countdown_ goes from 0 through 9 while showing 9 down to 1 seconds.
// The tick that reaches 10 sets it to -1, drops the timeout text and returns false.
bool CNetworkView::CountdownTick() {
    if (countdown_ < 0)
        return false;
    ++countdown_;
    if (countdown_ >= static_cast<int>(responseTimeoutMs_ / 1000))
        countdown_ = -1;
    RefreshCountStatus();
    return countdown_ >= 0;
}

// Runs on the receive thread. The buffer holds the 3 header bytes plus the largest 16-bit length.
// Frames that fail to read or have zero length are skipped. The loop quits as soon as
// PauseDelivery raises pausing_.
void CNetworkView::OnReceive() {
    std::vector<std::uint8_t> buffer(3 + 0xFFFF);
    while (!pausing_ && radio_.Port().BytesWaiting() > 0) {
        std::uint16_t length = 0;
        if (radio_.ReadApiFrame(buffer, &length) != 0 || length == 0)
            continue;
        Dispatch(buffer, length);
    }
}

// The listener hears only when the queue goes from empty to non-empty, since ProcessReceived takes
// the whole batch at once. The call is made after the lock is released.
void CNetworkView::QueueRecord(SPendingRecord record) {
    bool first = false;
    {
        std::lock_guard lock(receivedMutex_);
        first = received_.empty();
        received_.push_back(std::move(record));
    }
    if (CNetworkViewListener* listener = listener_.load(); first && listener)
        listener->ReceivedWaiting();
}

// data holds the frame data without its 3 header bytes, so data[0] is the frame type. OnReceive
// never passes a zero length.
void CNetworkView::Dispatch(const std::vector<std::uint8_t>& buffer, std::size_t length) {
    // The frame data follows the delimiter and the length.
    const std::vector<std::uint8_t> data(buffer.begin() + 3,
                                         buffer.begin() + 3 + static_cast<std::ptrdiff_t>(length));
    switch (data[0]) {
        case kApiAtResponse:
            // Only responses to ND whose length exceeds 5 carry a node record. The record starts
            // at offset 5.
            if (length > 5 && data[2] == 'N' && data[3] == 'D')
                QueueRecord({std::vector<std::uint8_t>(data.begin() + 5, data.end()),
                             legacyRecords_,
                             {false, kColourWhite, true},
                             false});
            break;
        // A delivery status of zero at offset 5 clears whatever reply is awaited.
        case kTransmitStatus:
            if (length >= 6 && data[5] == 0)
                ClearAwaited(kAwaitNothing);
            break;
        // The 64-bit source address is at offset 1 and the cluster at offsets 13 and 14. A break
        // inside the inner block leaves the switch and releases the lock. The neighbour log is
        // written after the lock is dropped. neighborsComplete_ makes it happen once per table.
        case kExplicitRx: {
            if (length < 18)
                break;
            const std::uint64_t source = ReadBe(data, 1, 8);
            const auto cluster = static_cast<std::uint16_t>(ReadBe(data, 13, 2));
            if (cluster == kLqiResponse && length >= 19) {
                std::vector<_NeighborTableEntry> completed;
                {
                    std::lock_guard lock(receivedMutex_);
                    if (!SourceMatches(source))
                        break;
                    neighbors_.AddResponse(std::span(data).subspan(19));
                    if (neighbors_.Complete() && !neighborsComplete_) {
                        neighborsComplete_ = true;
                        completed = neighbors_.Entries();
                    }
                }
                if (!completed.empty())
                    WriteNeighborLog(completed);
                // Each matching LQI response clears the awaited marker, whether or not the table
                // is complete yet.
                ClearAwaited(kAwaitNothing);
            } else if (cluster == kLinkTest) {
                ClearAwaited(kAwaitLoopBack);
            }
            break;
        }
        // The identification record starts at offset 12. announce makes ProcessReceived select an
        // existing row that sent it.
        case kNodeIdentification:
            if (length > 12)
                QueueRecord({std::vector<std::uint8_t>(data.begin() + 12, data.end()),
                             legacyRecords_,
                             {true, kColourAnnounced, false},
                             true});
            break;
        // Source at offset 2, the command's two letters at 12 and 13, status at 14. The value from
        // 15 on is kept only for frame ID 2. The marker is cleared inline rather than through
        // ClearAwaited, which would lock the non-recursive mutex a second time.
        case kRemoteResponse: {
            if (length < 15)
                break;
            const std::uint64_t source = ReadBe(data, 2, 8);
            std::lock_guard lock(receivedMutex_);
            // A late answer to an earlier request that timed out is not this request's answer.
            if (!SourceMatches(source) || awaitedCommand_.size() != 2 ||
                data[12] != static_cast<std::uint8_t>(ToUpper(awaitedCommand_)[0]) ||
                data[13] != static_cast<std::uint8_t>(ToUpper(awaitedCommand_)[1]))
                break;
            remoteStatus_ = data[14];
            if (data[1] == 2)
                remoteReply_.assign(data.begin() + 15, data.end());
            awaited_ = kAwaitNothing;
            replyArrived_.notify_all();
            break;
        }
        case kFirmwareStatus:
            if (firmwarePool_.Put(data))
                ClearAwaited(kAwaitNothing);
            break;
        default:
            break;
    }
}

// An awaited serial of 0 or all ones accepts a reply from any source.
bool CNetworkView::SourceMatches(std::uint64_t source) const {
    return awaitedSerial_ == 0 || awaitedSerial_ == ~std::uint64_t{0} || awaitedSerial_ == source;
}

// For example, onlyIf kAwaitLoopBack while a remote command is awaited leaves the marker
// unchanged.
void CNetworkView::ClearAwaited(int onlyIf) {
    std::lock_guard lock(receivedMutex_);
    if (onlyIf != kAwaitNothing && awaited_ != onlyIf)
        return;
    awaited_ = kAwaitNothing;
    replyArrived_.notify_all();
}

// Swapping under the lock and merging outside it lets the receive thread keep queueing. An
// announcing record selects its row alone only when the row existed before; new rows stay
// unselected.
void CNetworkView::ProcessReceived() {
    std::vector<SPendingRecord> records;
    {
        std::lock_guard lock(receivedMutex_);
        records.swap(received_);
    }
    if (records.empty())
        return;
    for (const SPendingRecord& record : records) {
        const int before = nodes_.Count();
        const int row = nodes_.Merge(record.record, record.legacy, record.options);
        if (record.announce && row >= 0 && row < before)
            nodes_.SelectOnly(row);
    }
    RefreshUpdaterChoices();
    RefreshCountStatus();
}

// Builds "Automatic", then each distinct address text in row order, skipping empty and "00". The
// listener hears of it only if the list changed while remote updates are on.
void CNetworkView::RefreshUpdaterChoices() {
    std::vector<std::string> choices{"Automatic"};
    for (int row = 0; row < nodes_.Count(); ++row) {
        const std::string& text = nodes_.At(row).addressText;
        if (!text.empty() && text != "00" &&
            std::find(choices.begin(), choices.end(), text) == choices.end())
            choices.push_back(text);
    }
    if (choices != updaterChoices_) {
        updaterChoices_ = std::move(choices);
        if (listener_ && remoteUpdates_)
            listener_.load()->UpdateColumnChanged();
    }
}

// Runs on the window thread. Each pass merges queued records, dispatches window events, then
// sleeps on the condition variable for at most 100 ms. Long time-outs show the seconds left: 10000
// ms with 2500 elapsed shows 7. The earlier status is restored afterwards.
bool CNetworkView::WaitForReply(std::uint32_t timeoutMs) {
    PerformanceTimer timer;
    timer.Start();
    const std::string saved = status_;
    int shown = -1;
    while (awaited_ != kAwaitNothing) {
        const auto elapsed = static_cast<std::uint32_t>(timer.Elapsed());
        if (elapsed >= timeoutMs)
            break;
        if (timeoutMs > kDefaultResponseTimeoutMs) {
            const int left = static_cast<int>((timeoutMs - elapsed) / 1000);
            if (left != shown) {
                shown = left;
                SetStatus(saved + Format(" Timeout Window: %d", left));
            }
        }
        ProcessReceived();
        Host().DispatchEvents();
        std::unique_lock lock(receivedMutex_);
        const auto poll =
            std::chrono::milliseconds(std::min<std::uint32_t>(100, timeoutMs - elapsed));
        replyArrived_.wait_for(lock, poll, [this] { return awaited_ == kAwaitNothing; });
    }
    if (shown >= 0)
        SetStatus(saved);
    ProcessReceived();
    return awaited_ == kAwaitNothing;
}

// Returns -1 while a remote operation runs.
int CNetworkView::AddNode() {
    if (busy_)
        return -1;
    const int row = nodes_.AddNode();
    RefreshCountStatus();
    return row;
}

// Only the first selected row is removed.
void CNetworkView::DeleteNode() {
    if (busy_)
        return;
    const int row = nodes_.FirstSelected();
    if (row < 0)
        return;
    nodes_.Remove(row);
    RefreshUpdaterChoices();
    RefreshCountStatus();
}

// Fetched neighbour tables are dropped along with the rows, so the map listener is told.
void CNetworkView::ClearList() {
    if (busy_)
        return;
    nodes_.Clear();
    fetched_.clear();
    RefreshUpdaterChoices();
    SetStatus("");
    if (listener_)
        listener_.load()->NeighborsChanged();
}

void CNetworkView::EditAddress(int row, const std::string& text) {
    if (row < 0 || row >= nodes_.Count())
        return;
    SetAddressFromText(nodes_.At(row), text);
    nodes_.RowChanged(row);
    RefreshUpdaterChoices();
}

void CNetworkView::EditIdentifier(int row, const std::string& text) {
    if (row < 0 || row >= nodes_.Count())
        return;
    nodes_.At(row).nodeIdentifier = text;
    // An edited identifier is no longer a placeholder, so PrintLines prints it.
    nodes_.At(row).placeholder = false;
    nodes_.RowChanged(row);
}

void CNetworkView::SetProfile(int row, const std::string& profile) {
    if (row < 0 || row >= nodes_.Count())
        return;
    nodes_.At(row).profile = profile;
    nodes_.RowChanged(row);
}

std::error_code CNetworkView::SaveList(const std::filesystem::path& path) const {
    std::vector<MeshNode> nodes;
    for (int row = 0; row < nodes_.Count(); ++row)
        nodes.push_back(nodes_.At(row));
    return SaveNetworkList(path, nodes);
}

// Loaded nodes merge with the same options as a discovery response.
void CNetworkView::LoadList(const std::filesystem::path& path) {
    if (busy_)
        return;
    for (MeshNode& node : LoadNetworkList(path))
        nodes_.MergeNode(std::move(node), {false, kColourWhite, true});
    RefreshUpdaterChoices();
    RefreshCountStatus();
}

std::vector<std::string> CNetworkView::PrintLines() const {
    std::vector<std::string> lines;
    for (int row = 0; row < nodes_.Count(); ++row) {
        const MeshNode& node = nodes_.At(row);
        const std::string identifier = node.placeholder ? "" : node.nodeIdentifier;
        lines.push_back(Format("%s\t%-20s\t%-20s\t%-20s", Trim(AddressCell(node)).c_str(),
                               identifier.c_str(), DeviceTypeText(node.deviceType).c_str(),
                               ShortAddressCell(node).c_str()));
    }
    return lines;
}

int CNetworkView::SelectedNodeCount() const {
    return static_cast<int>(nodes_.SelectedRows().size());
}

// Matches by address, not by content. A node removed since it was taken yields -1.
int CNetworkView::RowOf(const MeshNode* node) const {
    for (int row = 0; row < nodes_.Count(); ++row)
        if (&nodes_.At(row) == node)
            return row;
    return -1;
}

void CNetworkView::FailRow(const MeshNode* node) {
    const int row = RowOf(node);
    SetProgress(row, -1);
    nodes_.SetColour(row, kColourFailed);
}

// Rows coloured as announced keep that colour.
void CNetworkView::FinishRow(const MeshNode* node) {
    const int row = RowOf(node);
    SetProgress(row, -1);
    if (row >= 0 && nodes_.At(row).background != kColourAnnounced)
        nodes_.SetColour(row, kColourWhite);
}

// The error_code overload of exists does not throw. On error it reports false, so the log is
// skipped. The file is replaced atomically.
void CNetworkView::WriteNeighborLog(const std::vector<_NeighborTableEntry>& entries) const {
    const std::filesystem::path path = home_ / kNeighborLogName;
    std::error_code error;
    // The log is kept only by a user who created the file.
    if (!std::filesystem::exists(path, error))
        return;
    WriteFileAtomically(path, NeighborLogText(entries));
}
