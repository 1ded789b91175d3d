// API-mode execution of the simulated modem: AT command frames (0x08, 0x09) and their
// 0x88 responses. 0x08 with a value applies it at once; 0x09 queues it until the next
// apply (AC, WR or CN, by frame or in command mode).
#include "sim/SimModem.h"

#include "common/Text.h"
#include "sim/ApiFrame.h"
#include "sim/ParamCodec.h"

namespace {

// Routes each API frame the host sends to the simulated modem. The attached mesh gets the first
// claim on the frame. Transmit frames go over the radio link when a remote modem is attached. AT
// command frames run through ExecuteApi, which uses the same parameter store and pending-apply
// rules as command-mode AT. Every response is encoded with sim::EncodeApiFrame, escaped when AP is
// 2, then passed to Reply or Enqueue and logged through AddEvent with the bytes in and out as
// space-separated hex. AttachMesh installs the mesh's callbacks, and SendMeshFrames later passes
// on the frames the mesh has made due.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes)
        out += Format(out.empty() ? "%02X" : " %02X", b);
    return out;
}

}  // namespace

// Reads data[0] before any size check, so callers must pass at least the frame type byte.
void CSimModem::ExecuteApiFrame(const std::vector<std::uint8_t>& data) {
    const std::uint8_t id = data[0];
    // When the mesh accepts the frame, nothing else happens, even for an AT command frame.
    if (mesh_ && mesh_->HandleFrame(data, SimClock::now())) {
        AddEvent(SimEventKind::ApiFrame, Hex(data), {}, "to the mesh");
        return;
    }
    // Without a remote modem, transmit frames fall through to the next check and are logged as
    // ignored.
    if ((id == sim::kApiTx64 || id == sim::kApiTx16) && remote_) {
        TransmitOverLink(data);
        return;
    }
    // Four bytes is the least an AT frame can hold: type, frame id and the two name characters.
    if ((id != sim::kApiAtCommand && id != sim::kApiAtQueue) || data.size() < 4) {
        AddEvent(SimEventKind::ApiFrame, Hex(data), {}, "ignored");
        return;
    }
    const std::uint8_t frameId = data[1];
    const std::string name =
        ToUpper(std::string{static_cast<char>(data[2]), static_cast<char>(data[3])});
    const std::vector<std::uint8_t> value(data.begin() + 4, data.end());

    // The response goes out in the framing the command came in, even if it changed AP.
    const bool escaped = apiMode_ == 2;
    std::vector<std::uint8_t> answer;
    const ApiStatus status = ExecuteApi(name, value, id == sim::kApiAtQueue, answer);
    // A query frame 08 01 'D' 'L' with status 0 gives 88 01 'D' 'L' 00, followed by the encoded
    // value.
    std::vector<std::uint8_t> response{sim::kApiAtResponse, frameId, data[2], data[3], status};
    response.insert(response.end(), answer.begin(), answer.end());

    // The flag is cleared before encoding, so only this one response carries the bad checksum.
    const bool corrupt = corruptChecksum_;
    corruptChecksum_ = false;
    const std::vector<std::uint8_t> wire = sim::EncodeApiFrame(response, escaped, corrupt);
    std::string fault = Reply(std::string(wire.begin(), wire.end()));
    // If Reply reports no fault the text is "bad checksum"; if it reports "x" the text becomes "x,
    // bad checksum".
    if (corrupt)
        fault += fault.empty() ? "bad checksum" : ", bad checksum";
    AddEvent(SimEventKind::ApiFrame, Hex(data), Hex(wire), fault);
    UpdateLineRate();
}

void CSimModem::TransmitOverLink(const std::vector<std::uint8_t>& data) {
    const bool wide = data[0] == sim::kApiTx64;
    // Header bytes skipped before the payload: 11 in the 64-bit form and 5 in the 16-bit form. The
    // destination address inside them is not read here.
    const std::size_t header = wide ? 11 : 5;
    if (data.size() < header) {
        AddEvent(SimEventKind::ApiFrame, Hex(data), {}, "ignored");
        return;
    }
    const std::uint8_t frameId = data[1];
    const std::string payload(data.begin() + static_cast<std::ptrdiff_t>(header), data.end());
    record_.AddRadioData(payload);
    const SLinkOutcome outcome = remote_->CarryFrame(payload);
    const SSimLinkConfig& link = remote_->Config();
    const bool escaped = apiMode_ == 2;
    std::string wire;
    // Each frame is encoded and appended to one string, so the status and receive frames all go
    // out in a single Enqueue with one delay.
    auto add = [&](const std::vector<std::uint8_t>& frame) {
        const std::vector<std::uint8_t> bytes = sim::EncodeApiFrame(frame, escaped);
        wire.append(bytes.begin(), bytes.end());
    };
    // A receive frame from the far modem, or from a third node when from is given.
    auto received = [&](const std::string& bytes, std::uint8_t rssi, bool third) {
        std::vector<std::uint8_t> frame{wide ? sim::kApiRx64 : sim::kApiRx16};
        if (wide) {
            // The source address is the link's own address, plus one for a third node. For
            // example, address16 0x1234 gives 0x1235, sent as 0x12 0x35.
            const std::uint64_t source = link.address64 + (third ? 1 : 0);
            // Most significant byte first, eight bytes in all.
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.push_back(static_cast<std::uint8_t>(source >> shift));
        } else {
            const std::uint16_t source =
                static_cast<std::uint16_t>(link.address16 + (third ? 1 : 0));
            frame.push_back(static_cast<std::uint8_t>(source >> 8));
            frame.push_back(static_cast<std::uint8_t>(source));
        }
        frame.push_back(rssi);
        // A zero byte follows the signal strength, and the payload comes after it.
        frame.push_back(0);
        frame.insert(frame.end(), bytes.begin(), bytes.end());
        add(frame);
    };
    // Frame id 0 gets no status frame.
    if (frameId != 0)
        add({sim::kApiTxStatus, frameId, outcome.txStatus});
    // A stray frame from the third node comes before the echo whenever the outcome puts it first.
    if (outcome.foreignFirst)
        received("stray", outcome.rssi, true);
    if (outcome.delivered) {
        // Only a delivered packet updates the stored signal strength, so a DB query returns the
        // last delivered value.
        rssi_ = outcome.rssi;
        store_.SetCurrent("DB", SParamValue::Number(rssi_));
        received(outcome.echo, outcome.rssi, false);
    }
    // Delivery waits for the modem's latency plus the delay the link reports.
    Enqueue(wire, latency_ + outcome.delay);
    AddEvent(SimEventKind::ApiFrame, Hex(data),
             Hex(std::vector<std::uint8_t>(wire.begin(), wire.end())),
             Format("radio packet %u, status %u", outcome.packet, outcome.txStatus));
}

CSimModem::ApiStatus CSimModem::ExecuteApi(const std::string& name,
                                           const std::vector<std::uint8_t>& value, bool queue,
                                           std::vector<std::uint8_t>& answer) {
    // These actions take no value. AC here only applies pending values; it does not go through the
    // Wi-Fi or bootloader handling of the command-mode path.
    if (name == "AC" || name == "CN" || name == "WR" || name == "RE") {
        if (!value.empty())
            return kApiBadParameter;
        if (name == "WR")
            StoreValues();
        else if (name == "RE")
            store_.RestoreDefaults();
        else
            ApplyPending();
        return kApiOk;
    }
    const SParamDef* def = store_.Find(name);
    if (!def)
        return kApiBadCommand;
    // An empty value is a query. A write-only parameter answers OK with no value bytes.
    if (value.empty()) {
        if (def->writeOnly)
            return kApiOk;
        std::optional<SParamValue> current = store_.Queried(name);
        if (!current)
            return kApiError;
        answer = EncodeApiValue(*def, *current);
        return kApiOk;
    }
    // Parameters listed in refused_ reject sets just as read-only ones do.
    if (def->readOnly || refused_.count(def->name))
        return kApiBadParameter;
    SParamValue decoded;
    if (!DecodeApiValue(*def, value, decoded))
        return kApiBadParameter;
    // A set only becomes pending. A 0x08 frame applies it straight away, while a 0x09 frame waits
    // for AC, CN or WR.
    if (store_.SetPending(name, decoded) != SetStatus::Ok)
        return kApiBadParameter;
    if (!queue)
        ApplyPending();
    return kApiOk;
}

void CSimModem::AttachMesh(std::shared_ptr<CSimMesh> mesh) {
    {
        std::lock_guard lock(mutex_);
        mesh_ = std::move(mesh);
    }
    if (!mesh_)
        return;
    mesh_->SetWakeHandler([this] {
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    });
    // The mesh asks for the module's destination while it handles a frame the module passed
    // on, so under the modem's lock.
    mesh_->SetLocalModule(config_.serialNumber, [this] {
        const std::optional<SParamValue> high = store_.Current("DH");
        const std::optional<SParamValue> low = store_.Current("DL");
        // DH fills the high 32 bits and DL the low 32, and a missing one counts as 0. DH
        // 0x0013A200 with DL 0x40001234 gives 0x0013A20040001234.
        return (high ? high->number : 0) << 32 | (low ? low->number & 0xFFFFFFFFu : 0);
    });
}

void CSimModem::SendMeshFrames(SimTime now) {
    if (!mesh_)
        return;
    // A module that is off, or not in API mode, has no way to hand the frames on.
    const std::vector<std::vector<std::uint8_t>> frames = mesh_->TakeDue(now);
    if (!powered_ || !apiMode_ || commandMode_ || loader_)
        return;
    for (const std::vector<std::uint8_t>& frame : frames) {
        const std::vector<std::uint8_t> wire = sim::EncodeApiFrame(frame, apiMode_ == 2);
        Enqueue(std::string(wire.begin(), wire.end()), SimDuration::zero());
        AddEvent(SimEventKind::ApiFrame, {}, Hex(wire), "from the mesh");
    }
}
