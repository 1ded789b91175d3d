// The over-the-air update run: passes by device type, the updater choice, activation, the
// page loop with its resends and recovery, and the update-time log.
#include "network/OtaUpdate.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/AtomicFile.h"
#include "common/Host.h"
#include "common/Text.h"
#include "firmware/FlashProgram.h"
#include "modem/Radio.h"
#include "network/NetworkView.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// This is the first byte of every boot loader payload; a query, a page and the end of image all
// start with it.
constexpr std::uint8_t kPacket = 0x01;
constexpr std::uint8_t kQuery = 0x51;
constexpr std::uint8_t kEndOfImage = 0x04;
// The same endpoint serves as source and destination in every explicit frame.
constexpr std::uint8_t kEndpoint = 0xE8;
constexpr std::uint16_t kProfile = 0xC105;
constexpr std::uint16_t kLinkTestCluster = 0x0012;
// The link test sends at most 10 frames and needs 9 echoes. Because three misses end it early, it
// can pass only with at most one miss.
constexpr int kLinkTestFrames = 10;
constexpr int kLinkTestPass = 9;
constexpr int kLinkTestMisses = 3;
// The target receives this code with "%P" before the page transfer starts.
constexpr const char* kAccessCode = "3B7E";
// Awaited-reply marker of a firmware-update status frame (any queued frame clears it).
constexpr int kAwaitFirmwareStatus = 0xA0;
// A "%U" reply with this status during recovery ends the target's update.
constexpr std::uint8_t kRemoteBadCommand = 2;

// The pause constants below pass through Scaled, either directly or inside Pause, so waitPercent_
// stretches or shortens them all.
constexpr std::uint32_t kRecoveryPauseMs = 60000;
constexpr std::uint32_t kUpdaterSettleMs = 5000;
constexpr std::uint32_t kActivateMs = 4000;
constexpr std::uint32_t kActivateSettleMs = 3000;
constexpr std::uint32_t kDestinationSettleMs = 750;

const char* const kNoUpdater = "Unable to find suitable updater node in list. Moving to next node";
const char* const kNotUpdated = "Unable to update firmware on target. Moving to next node";

// The 19 bytes are laid out as follows: frame id 0, then the 64-bit serial most significant byte
// first, then the 16-bit address, both endpoints, the cluster and the profile, all big-endian.
// Radius and options follow, both 0. For example, serial 0x0102030405060708 fills bytes 1 to 8
// with 01 to 08.
std::array<std::uint8_t, 19> ExplicitHeader(std::uint64_t serial, std::uint16_t address16,
                                            std::uint16_t cluster) {
    std::array<std::uint8_t, 19> header{};
    header[0] = 0;  // no transmit status
    for (int i = 0; i < 8; ++i)
        header[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(serial >> (56 - 8 * i));
    header[9] = static_cast<std::uint8_t>(address16 >> 8);
    header[10] = static_cast<std::uint8_t>(address16);
    header[11] = kEndpoint;
    header[12] = kEndpoint;
    header[13] = static_cast<std::uint8_t>(cluster >> 8);
    header[14] = static_cast<std::uint8_t>(cluster);
    header[15] = static_cast<std::uint8_t>(kProfile >> 8);
    header[16] = static_cast<std::uint8_t>(kProfile & 0xFF);
    header[17] = 0;  // broadcast radius
    header[18] = 0;  // transmit options
    return header;
}

// A network address of 0xFFFF is sent as kNoParent instead.
std::uint16_t Address16(const MeshNode& node) {
    return node.networkAddress == 0xFFFF ? kNoParent : node.networkAddress;
}

// Neither half is zero-padded: high 0x12 and low 0xAB give "12AB".
std::string Pair(std::uint32_t high, std::uint32_t low) {
    return Format("%X%X", high, low);
}

}  // namespace

COtaUpdate::COtaUpdate(CNetworkView& view) : view_(view) {}

// The product is formed in 64 bits, so it cannot overflow. For example, 60000 ms at 150 percent
// gives 90000 ms.
std::uint32_t COtaUpdate::Scaled(std::uint32_t ms) const {
    return static_cast<std::uint32_t>(std::uint64_t{ms} * static_cast<unsigned>(waitPercent_) /
                                      100);
}

// Without dispatch the thread just sleeps. With dispatch, host events are pumped and received
// frames processed at least every 20 ms until the scaled end.
void COtaUpdate::Pause(std::uint32_t ms, bool dispatch) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(Scaled(ms));
    if (!dispatch) {
        std::this_thread::sleep_until(end);
        return;
    }
    while (Clock::now() < end) {
        Host().DispatchEvents();
        view_.ProcessReceived();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
}

// The caption "Error" gets the error icon; every other caption gets the warning icon.
void COtaUpdate::Message(const std::string& text, const std::string& caption) {
    Host().MessageBox(text, caption, MsgButtons::Ok,
                      caption == "Error" ? MsgIcon::Error : MsgIcon::Warning);
}

void COtaUpdate::FailTarget(const MeshNode& target) {
    view_.FailRow(&target);
}

// Reads the local module's serial halves and 16-bit address as hexadecimal while delivery is
// paused. A failed query returns false, and the run stops with an error message.
bool COtaUpdate::ReadLocalIdentity() {
    CNetworkView::CPausedDelivery pause(view_);
    std::string high, low, my;
    if (!view_.LocalQuery("ATSH", high, ValueFormat::Number) ||
        !view_.LocalQuery("ATSL", low, ValueFormat::Number) ||
        !view_.LocalQuery("ATMY", my, ValueFormat::Number))
        return false;
    const auto sh = static_cast<std::uint32_t>(std::strtoul(high.c_str(), nullptr, 16));
    const auto sl = static_cast<std::uint32_t>(std::strtoul(low.c_str(), nullptr, 16));
    // The serial combines both halves, for example 0x00000001 and 0x00000002 giving
    // 0x0000000100000002. UpdaterOf compares this value to mark the local updater.
    localSerial_ = std::uint64_t{sh} << 32 | sl;
    localAddress_ = static_cast<std::uint16_t>(std::strtoul(my.c_str(), nullptr, 16));
    return true;
}

// Run does not start again while it is running, with the port closed, or while the view is busy.
void COtaUpdate::Run() {
    if (running_ || !view_.portOpen_ || view_.busy_)
        return;
    running_ = true;
    cancel_ = false;
    // The update-time log is emptied, which also creates it; AppendLog writes only to an existing
    // file.
    WriteFileAtomically(view_.home_ / kUpdateTimeLogName, "");
    if (!ReadLocalIdentity()) {
        Message("Lost communication with module.", "Error");
        running_ = false;
        return;
    }
    // Each log line's elapsed time counts from the previous successful target, or from here. Time
    // spent on failed targets in between is included.
    logTimer_ = Clock::now();
    // busy_ stays set for the whole run, so the model refuses cell edits meanwhile.
    view_.busy_ = true;
    bool cancelled = false;
    // The passes run end devices first, then routers, then the coordinator. Each pass reads the
    // selection again and updates only the selected nodes of its type.
    for (std::uint8_t type : {kEndDevice, kRouter, kCoordinator}) {
        std::vector<MeshNode*> targets;
        for (int row : view_.nodes_.SelectedRows()) {
            MeshNode& node = view_.nodes_.At(row);
            if (node.deviceType == type) {
                // rowIndex records the row at the start of the pass; only the messages of
                // LoadImage use it.
                node.rowIndex = row;
                targets.push_back(&node);
            }
        }
        for (MeshNode* target : targets) {
            // Only a cancel stops the run; any other outcome moves on to the next target.
            if (cancel_ || UpdateNode(*target) == Outcome::Cancelled) {
                cancelled = true;
                break;
            }
        }
        if (cancelled)
            break;
        // This status is set after every finished pass, including a pass with no targets.
        view_.SetStatus("Programming Complete");
    }
    view_.busy_ = false;
    if (cancelled)
        view_.SetStatus("Programming Cancelled");
    running_ = false;
}

// Without a locator, or when the locator finds nothing, the user is told and the target is
// skipped. A profile given by name is turned into its path first.
bool COtaUpdate::LoadImage(MeshNode& target, CFlashPage& image) {
    fs::path profile;
    if (!target.profile.empty())
        profile = view_.ProfilePath(target.profile);
    const SOtaFirmware file = locator_ ? locator_(profile) : SOtaFirmware{};
    if (file.path.empty()) {
        Message(Format("Unable to find firmware file for node # %d.  Moving to next node.",
                       target.rowIndex),
                "File not found");
        return false;
    }
    FlashProgram loader;
    // A firmware file that fails to load only marks the row failed; no message is shown here.
    if (!loader.LoadFirmware(file.path, file.enciphered, kPageSize)) {
        FailTarget(target);
        return false;
    }
    if (loader.Image().PageCount() == 0) {
        FailTarget(target);
        Message(Format("The firmware file \"%s\" holds no data to send to node # %d.  Moving to "
                       "next node.",
                       file.path.string().c_str(), target.rowIndex),
                "File not found");
        return false;
    }
    image = loader.Image();
    return true;
}

// The local flag makes SendBootloader use the local cluster and SetTargetAddress use AT commands
// on the module itself.
COtaUpdate::SUpdater COtaUpdate::UpdaterOf(const MeshNode& node) const {
    SUpdater updater;
    updater.node = &node;
    updater.serial = node.Serial();
    updater.serialHigh = node.serialHigh;
    updater.serialLow = node.serialLow;
    // Routers and the coordinator have no parent: the 64-bit address finds them.
    updater.address16 = node.deviceType == kEndDevice ? Address16(node) : node.parentAddress;
    updater.local = updater.serial == localSerial_;
    return updater;
}

// The order of steps is: load the image, choose and aim an updater, switch the updater off and
// activate the target, then send every page with its block number. Failed sends are recovered by
// restarting the whole transfer up to kMaxAttempts times. Finally the end of image is sent, the
// time is logged and the updater's destination is restored.
COtaUpdate::Outcome COtaUpdate::UpdateNode(MeshNode& target) {
    CFlashPage image;
    if (!LoadImage(target, image))
        return Outcome::Next;
    std::vector<const PageRecord*> pages;
    // Pages are sent in the order that Pages() yields them.
    for (const auto& [number, page] : image.Pages())
        pages.push_back(&page);
    {
        // neighbors_ is shared with the receive side, so it is cleared under receivedMutex_. The
        // firmware pool is emptied so that old status frames cannot match this target.
        std::lock_guard lock(view_.receivedMutex_);
        view_.neighbors_.Clear();
    }
    view_.firmwarePool_.Clear();

    SUpdater updater;
    if (!ChooseUpdater(target, updater))
        return Outcome::Next;

    const std::string updaterText = Pair(updater.serialHigh, updater.serialLow);
    const std::string off = "0";
    // Each "%U" command's status is ignored at this point; its wait is capped at the scaled settle
    // time.
    RemoteCommand(updater.serial, updater.address16, "%U", &off, 3, Scaled(kUpdaterSettleMs));
    view_.SetStatus("Activating remote updater on target");
    const std::string code = kAccessCode;
    // The target is activated with the access code, followed by a pause that does not dispatch
    // events.
    RemoteCommand(target.Serial(), Address16(target), "%P", &code, 3, Scaled(kActivateMs));
    Pause(kActivateSettleMs, false);

    view_.SetStatus(Format("Programming Node: %s", target.addressText.c_str()));
    view_.SetProgress(view_.RowOf(&target), 0);
    view_.SetStatus(Format("Updater node %s", updaterText.c_str()));

    // giveUp is used for every failure after an updater is aimed. It marks the row failed, shows
    // the message and restores the updater's destination. It returns Next, so the run goes on to
    // the next target.
    auto giveUp = [&](const std::string& text, const std::string& caption) {
        FailTarget(target);
        Message(text, caption);
        RestoreDestination(updater);
        return Outcome::Next;
    };

    const auto count = static_cast<int>(pages.size());
    // Each attempt is one full transfer; recovery starts the next one.
    for (int attempt = 1;; ++attempt) {
        // The query: a second one waits for any answer at all.
        SendBootloader(updater, {kPacket, kQuery});
        // Both a refusal and a timeout lead to the second query.
        if (WaitForStatus(kQueryResponse, 0) != Wait::Matched) {
            SendBootloader(updater, {kPacket, kQuery});
            if (!WaitForAnyStatus())
                return giveUp("Time out waiting for boot loader query", "Warning");
        }
        // index and block restart on each attempt, so a recovery resends the image from the first
        // page. Block numbers are 8-bit and wrap after 255.
        std::uint8_t block = 1;
        bool acknowledged = false;
        int resends = 0;
        int index = 0;
        while (index < count) {
            // On cancel, the updater is switched off with "0" and its destination restored. The
            // message reports how many pages got through, and Cancelled stops the run.
            if (cancel_) {
                FailTarget(target);
                const std::string text = Format(
                    "The update was cancelled. Node %s received %d of %d pages and stays in its "
                    "boot loader until it is updated again.",
                    target.addressText.c_str(), index, count);
                RemoteCommand(updater.serial, updater.address16, "%U", &off, 3,
                              view_.responseTimeoutMs_);
                RestoreDestination(updater);
                Message(text, "Warning");
                return Outcome::Cancelled;
            }
            // For example, page index 3 of 12 shows 25 percent.
            view_.SetProgress(view_.RowOf(&target), index * 100 / count);
            const PageRecord& page = *pages[static_cast<std::size_t>(index)];
            std::vector<std::uint8_t> payload{kPacket, block};
            payload.insert(payload.end(), page.data.begin(), page.data.end());
            SendBootloader(updater, payload);
            view_.SetStatus(Format("Updater node %s", updaterText.c_str()));
            // A matching acknowledgement must carry this page's block number.
            if (WaitForStatus(kAck, block) == Wait::Matched) {
                ++index;
                ++block;
                acknowledged = true;
                resends = 0;
                continue;
            }
            // A miss before any acknowledgement in this attempt goes straight to recovery. After
            // an acknowledgement, the same page and block are resent up to kMaxResends times; a
            // refusal counts as a miss.
            if (!acknowledged || resends >= kMaxResends)
                break;
            ++resends;
            view_.SetStatus(Format("Updater node %s - Transmission failed - Retry# %d",
                                   updaterText.c_str(), resends));
        }
        if (index == count)
            break;

        // Recovery.
        view_.SetStatus(
            Format("Updater node %s - Unable to communcate with node - Attempting to "
                   "recover.",
                   updaterText.c_str()));
        // The long pause, with events pumped, follows only when this attempt had an acknowledged
        // page.
        if (acknowledged)
            Pause(kRecoveryPauseMs, true);
        // The updater receives "00" followed by the target's address text, for example "001234"
        // for the address "1234".
        const std::string on = "00" + target.addressText;
        const int status = RemoteCommand(updater.serial, updater.address16, "%U", &on, 3,
                                         Scaled(kUpdaterSettleMs));
        // Only status kRemoteBadCommand ends here. A timeout (-1) or any other status goes on to
        // wait for the query response.
        if (status == kRemoteBadCommand)
            return giveUp(kNotUpdated, "Error");
        // On the last attempt the target is abandoned even when the query was answered; the
        // updater is switched off first.
        if (WaitForStatus(kQueryResponse, 0) != Wait::Matched || attempt >= kMaxAttempts) {
            RemoteCommand(updater.serial, updater.address16, "%U", &off, 3,
                          Scaled(kUpdaterSettleMs));
            return giveUp(kNotUpdated, "Error");
        }
    }

    // The closing query and the end of image each wait for any status frame, and neither result is
    // checked.
    SendBootloader(updater, {kPacket, kQuery});
    WaitForAnyStatus();
    SendBootloader(updater, {kPacket, kEndOfImage});
    WaitForAnyStatus();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - logTimer_).count();
    AppendLog(Format("Updater %s  Targert %s elapse time %d seconds\r\n", updaterText.c_str(),
                     Pair(target.serialHigh, target.serialLow).c_str(), static_cast<int>(elapsed)));
    logTimer_ = Clock::now();
    // Success puts the row back to white and hides its progress bar with -1.
    view_.nodes_.SetColour(view_.RowOf(&target), kColourWhite);
    RestoreDestination(updater);
    view_.SetProgress(view_.RowOf(&target), -1);
    return Outcome::Next;
}

// A named updater is used first, and it is not link-tested. An end device with a known parent uses
// that parent. Every other target goes through the neighbour search. All but the named path then
// link-test the target from the local module.
bool COtaUpdate::ChooseUpdater(MeshNode& target, SUpdater& updater) {
    CNodeList& nodes = view_.nodes_;
    if (!target.updater.empty() && target.updater != "Automatic") {
        // The choice is compared with the target's own address text.
        if (target.updater == target.addressText) {
            Message(
                "Selected the same node as updater and target. Select a different node as "
                "updater.",
                "Error");
            return false;
        }
        const MeshNode* named = nullptr;
        // The first row whose address text equals the choice is used.
        for (int row = 0; row < nodes.Count() && !named; ++row)
            if (nodes.At(row).addressText == target.updater)
                named = &nodes.At(row);
        if (!named) {
            FailTarget(target);
            Message(kNoUpdater, "Warning");
            return false;
        }
        updater = UpdaterOf(*named);
        if (!SetTargetAddress(updater, target)) {
            FailTarget(target);
            Message("Unable to set target address on updater node. Moving to next node", "Warning");
            return false;
        }
        return true;
    }
    // Parent addresses below kNoParent count as known parents.
    if (target.parentAddress < kNoParent && target.deviceType == kEndDevice) {
        const MeshNode* parent = nullptr;
        // The parent is found by network address, whatever its type, excluding the target itself.
        for (int row = 0; row < nodes.Count() && !parent; ++row)
            if (nodes.At(row).networkAddress == target.parentAddress &&
                !nodes.At(row).SameNode(target))
                parent = &nodes.At(row);
        if (parent)
            updater = UpdaterOf(*parent);
        if (!parent || !SetTargetAddress(updater, target)) {
            FailTarget(target);
            Message(kNoUpdater, "Warning");
            return false;
        }
    } else if (!FindNeighborUpdater(target, updater)) {
        return false;
    }
    view_.SetStatus(
        Format("Qualifying %s as target", Pair(target.serialHigh, target.serialLow).c_str()));
    // A failed link test also undoes the destination that was just written to the updater.
    if (!LinkTest(target.Serial(), Address16(target))) {
        FailTarget(target);
        Message("Unable to establish a relyable link to the target. Moving to next node.", "Error");
        RestoreDestination(updater);
        return false;
    }
    return true;
}

bool COtaUpdate::FindNeighborUpdater(MeshNode& target, SUpdater& updater) {
    view_.SetStatus("Finding neighbors");
    const int row = view_.RowOf(&target);
    // busy_ is lowered only for the neighbour fetch and set again whatever its result.
    view_.busy_ = false;
    const bool fetched = view_.RetrieveNeighbors(row);
    view_.busy_ = true;
    if (!fetched)
        return false;
    const std::vector<_NeighborTableEntry> entries = view_.fetched_[target.Serial()];
    // The candidate tried last is skipped when the walk goes on; the node's own parent field
    // is left as the list shows it.
    std::uint16_t skip = target.parentAddress;
    CNodeList& nodes = view_.nodes_;
    for (const _NeighborTableEntry& entry : entries) {
        // Entries are skipped when their low two type bits mark an end device, or when they repeat
        // the address tried last. For example, with parent 0x0001 and entries 0x0001, 0x0002,
        // 0x0002, 0x0003, the first is skipped, 0x0002 is tried once, then 0x0003.
        if ((entry.deviceType & 0x03) == kEndDevice || entry.networkAddress == skip)
            continue;
        skip = entry.networkAddress;
        const MeshNode* candidate = nullptr;
        for (int r = 0; r < nodes.Count() && !candidate; ++r)
            if (nodes.At(r).networkAddress == entry.networkAddress &&
                nodes.At(r).deviceType != kEndDevice && !nodes.At(r).SameNode(target))
                candidate = &nodes.At(r);
        if (!candidate)
            continue;
        // The local module is used without a link test.
        if (candidate->Serial() != localSerial_) {
            view_.SetStatus(Format("Qualifying %s as updater",
                                   Pair(candidate->serialHigh, candidate->serialLow).c_str()));
            if (!LinkTest(candidate->Serial(), Address16(*candidate)))
                continue;
        }
        updater = UpdaterOf(*candidate);
        // The first candidate that qualifies is used. If aiming it fails, the search ends instead
        // of trying further entries.
        if (!SetTargetAddress(updater, target)) {
            FailTarget(target);
            Message("Unable to set target address on updater node. Moving to next node", "Warning");
            return false;
        }
        return true;
    }
    FailTarget(target);
    Message("Unable to find a neighbor to be used as updater", "Error");
    Message(kNoUpdater, "Warning");
    return false;
}

// The updater's old destination is saved into updater before DL and DH are pointed at the target's
// serial. RestoreDestination later writes it back. A local updater is handled with AT commands
// while delivery is paused.
bool COtaUpdate::SetTargetAddress(SUpdater& updater, const MeshNode& target) {
    const std::string low = Format("%X", target.serialLow);
    const std::string high = Format("%X", target.serialHigh);
    if (updater.local) {
        CNetworkView::CPausedDelivery pause(view_);
        view_.LocalQuery("ATDL", updater.savedLow, ValueFormat::Number);
        view_.LocalQuery("ATDH", updater.savedHigh, ValueFormat::Number);
        view_.LocalCommand("ATDL", low);
        view_.LocalCommand("ATDH", high);
        view_.LocalCommand("ATAC", std::nullopt);
        updater.destinationChanged = true;
        return true;
    }
    // Reading the old values must give status 0. A write fails only on -1, meaning a timeout or a
    // status of 4 or above.
    const std::uint32_t bound = view_.responseTimeoutMs_;
    if (RemoteCommand(updater.serial, updater.address16, "DL", nullptr, 2, bound,
                      &updater.savedLow) != 0 ||
        RemoteCommand(updater.serial, updater.address16, "DH", nullptr, 2, bound,
                      &updater.savedHigh) != 0)
        return false;
    // The flag is set before the writes, so RestoreDestination also undoes a partial write.
    updater.destinationChanged = true;
    if (RemoteCommand(updater.serial, updater.address16, "DL", &low, 5, bound) < 0 ||
        RemoteCommand(updater.serial, updater.address16, "DH", &high, 5, bound) < 0 ||
        RemoteCommand(updater.serial, updater.address16, "AC", nullptr, 5, bound) < 0) {
        RestoreDestination(updater);
        return false;
    }
    // The settle pause pumps events so that received frames are processed.
    Pause(kDestinationSettleMs, true);
    return true;
}

// The flag makes a second call do nothing, so every failure path can call this freely.
void COtaUpdate::RestoreDestination(SUpdater& updater) {
    if (!updater.destinationChanged)
        return;
    updater.destinationChanged = false;
    if (updater.local) {
        CNetworkView::CPausedDelivery pause(view_);
        view_.LocalCommand("ATDL", updater.savedLow);
        view_.LocalCommand("ATDH", updater.savedHigh);
        view_.LocalCommand("ATAC", std::nullopt);
        return;
    }
    const std::uint32_t bound = view_.responseTimeoutMs_;
    RemoteCommand(updater.serial, updater.address16, "DL", &updater.savedLow, 5, bound);
    RemoteCommand(updater.serial, updater.address16, "DH", &updater.savedHigh, 5, bound);
    // Set values wait for an apply: without it the updater kept sending to the target.
    RemoteCommand(updater.serial, updater.address16, "AC", nullptr, 5, bound);
}

// The reply is awaited before the frame is sent, so a quick answer is not lost. With a value a set
// command is sent, otherwise a query. The result is -1 or the reply status 0 to 3, and reply
// receives the value formatted as a number.
int COtaUpdate::RemoteCommand(std::uint64_t serial, std::uint16_t address16,
                              const std::string& command, const std::string* value,
                              std::uint8_t frameId, std::uint32_t boundMs, std::string* reply) {
    view_.Await(kAwaitRemoteCommand, serial, command);
    if (value)
        view_.radio_.SendRemoteSetCommand(serial, address16, command, *value, ValueFormat::Number,
                                          frameId);
    else
        view_.radio_.SendRemoteCommand(serial, address16, command, frameId);
    if (!view_.WaitForReply(boundMs)) {
        view_.awaited_ = kAwaitNothing;
        return -1;
    }
    // remoteReply_ and remoteStatus_ are read under the receive-side lock.
    std::lock_guard lock(view_.receivedMutex_);
    if (reply)
        *reply = FormatApiValue(view_.remoteReply_, ValueFormat::Number);
    // Status 4 and above: the request never reached the node.
    return view_.remoteStatus_ >= 4 ? -1 : view_.remoteStatus_;
}

// The local module is switched to explicit output (ATAO 1) for the test and back to 0 afterwards,
// each followed by ATAC. If the first command fails, the test fails without sending anything.
bool COtaUpdate::LinkTest(std::uint64_t serial, std::uint16_t address16) {
    {
        CNetworkView::CPausedDelivery pause(view_);
        if (!view_.LocalCommand("ATAO", std::string("1")))
            return false;
        view_.LocalCommand("ATAC", std::nullopt);
    }
    int echoes = 0;
    int missing = 0;
    const std::array<std::uint8_t, 19> header = ExplicitHeader(serial, address16, kLinkTestCluster);
    for (int attempt = 0; attempt < kLinkTestFrames; ++attempt) {
        std::array<std::uint8_t, 16> payload{};
        const std::string text = Format("OTA Test #%d", attempt);
        // The text is zero-padded or cut to 16 bytes; "OTA Test #9" fills 11 of them.
        std::copy_n(text.begin(), std::min(text.size(), payload.size()), payload.begin());
        view_.Await(kAwaitLoopBack, serial, "");
        view_.radio_.SendExplicitFrame(header, payload);
        if (view_.WaitForReply(view_.responseTimeoutMs_)) {
            ++echoes;
            continue;
        }
        view_.awaited_ = kAwaitNothing;
        // The third missing echo ends the test early.
        if (++missing >= kLinkTestMisses)
            break;
    }
    {
        CNetworkView::CPausedDelivery pause(view_);
        view_.LocalCommand("ATAO", std::string("0"));
        view_.LocalCommand("ATAC", std::nullopt);
    }
    return echoes >= kLinkTestPass;
}

// A local updater is addressed on the local cluster and a remote one on the remote cluster.
void COtaUpdate::SendBootloader(const SUpdater& updater, const std::vector<std::uint8_t>& payload) {
    const std::array<std::uint8_t, 19> header = ExplicitHeader(
        updater.serial, updater.address16, updater.local ? kLocalCluster : kRemoteCluster);
    view_.radio_.SendExplicitFrame(header, payload);
}

// The deadline is fixed on entry, so matching frames must arrive within one response timeout in
// total. Frames shorter than 14 bytes and frames that do not match are discarded. Byte 12 gives
// the type, and byte 13 gives the block, which is ignored for a query response.
COtaUpdate::Wait COtaUpdate::WaitForStatus(std::uint8_t type, std::uint8_t block) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(view_.responseTimeoutMs_);
    for (;;) {
        // Marked before the queue is looked at: a frame queued after the look ends the wait.
        view_.Await(kAwaitFirmwareStatus, 0, "");
        std::vector<std::uint8_t> frame;
        while (view_.firmwarePool_.Take(frame)) {
            if (frame.size() < 14)
                continue;
            const std::uint8_t got = frame[12];
            if (got == type && (type == kQueryResponse || frame[13] == block))
                return Wait::Matched;
            if (got == kRefusal)
                return Wait::Refused;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            view_.awaited_ = kAwaitNothing;
            return Wait::TimedOut;
        }
        // Whether this wait succeeds or not, the loop checks the pool again; only the deadline
        // ends it.
        view_.WaitForReply(static_cast<std::uint32_t>(left));
    }
}

bool COtaUpdate::WaitForAnyStatus() {
    view_.Await(kAwaitFirmwareStatus, 0, "");
    // A frame already queued, or any frame arriving in time, counts. The pool is then emptied
    // without reading it.
    if (view_.firmwarePool_.Queued() > 0 || view_.WaitForReply(view_.responseTimeoutMs_)) {
        view_.firmwarePool_.Clear();
        return true;
    }
    view_.awaited_ = kAwaitNothing;
    return false;
}

// The whole log is read and rewritten atomically with the new line at the end.
void COtaUpdate::AppendLog(const std::string& line) {
    const fs::path path = view_.home_ / kUpdateTimeLogName;
    std::error_code error;
    // The log is kept only while the file exists; the run creates it when it starts.
    if (!fs::exists(path, error))
        return;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    WriteFileAtomically(path, content.str() + line);
}
