// Ember-style bootloader menu and its XMODEM upload into flash.
#include "sim/SimEmberBootloader.h"

#include "common/Text.h"

namespace sim {

// Sent on CR, after option 3 and at the end of each upload, always ending at the prompt.
const char* const CSimEmberBootloader::kMenu =
    "\r\nEmber Bootloader v1.0\r\n1. upload ebl\r\n2. run\r\n3. ebl info\r\nBL >";

CSimEmberBootloader::CSimEmberBootloader(CSimFlash& flash, ISimLoaderPort& port)
    : flash_(flash), port_(port) {}

// Going back to the menu abandons an unfinished upload; key 1 restarts the receiver through Start.
void CSimEmberBootloader::Enter(SimTime) {
    uploading_ = false;
}

// While an upload runs, every byte goes to the XMODEM receiver and menu keys have no effect until
// it completes or aborts.
void CSimEmberBootloader::Receive(std::uint8_t byte, SimTime at) {
    if (uploading_)
        Transfer(receiver_.Receive(byte, at));
    else
        MenuKey(byte, at);
}

void CSimEmberBootloader::Tick(SimTime now) {
    if (uploading_)
        Transfer(receiver_.Tick(now));
}

// Only an upload has a timeout to keep.
std::optional<SimTime> CSimEmberBootloader::Deadline() const {
    return uploading_ ? receiver_.Deadline() : std::nullopt;
}

void CSimEmberBootloader::MenuKey(std::uint8_t byte, SimTime at) {
    switch (byte) {
        case '\r':
            port_.Send(kMenu);
            port_.Log("CR", "menu");
            return;
        case '1': {
            // The echo and banner go out before the first reply the receiver returns from Start.
            port_.Send("1\r\nbegin upload\r\n");
            uploading_ = true;
            const CXmodemReceiver::SStep step = receiver_.Start(at);
            port_.Send(step.reply);
            port_.Log("1", "begin upload", step.note);
            return;
        }
        case '2':
            port_.Send("2\r\n");
            // Only an image marked valid is started; otherwise the menu is shown again and the
            // bootloader keeps control.
            if (port_.ApplicationValid()) {
                port_.Log("2", "run");
                port_.StartApplication();
            } else {
                port_.Send(kMenu);
                port_.Log("2", "menu", "no valid image");
            }
            return;
        case '3':
            port_.Send("3\r\n" + Info() + kMenu);
            port_.Log("3", "ebl info");
            return;
        default:
            port_.Log(Format("%02X", byte), {}, "ignored");
            return;
    }
}

void CSimEmberBootloader::Transfer(const CXmodemReceiver::SStep& step) {
    if (!step.reply.empty())
        port_.Send(step.reply);
    if (step.data) {
        // The first block of an upload replaces the image; until the EOT there is none.
        const std::size_t page = receiver_.BlocksTaken() - 1;
        if (page == 0) {
            flash_.EraseAll();
            port_.SetApplicationValid(false);
        }
        // A block beyond the flash is dropped with a log entry, but the transfer goes on.
        if (!flash_.WritePage(static_cast<std::uint32_t>(page), *step.data))
            port_.Log("XMODEM", {}, Format("block beyond the flash (page %zu) dropped", page));
    }
    std::string reply;
    // Formats the reply as spaced hex for the log.
    for (char c : step.reply)
        reply += Format(reply.empty() ? "%02X" : " %02X", static_cast<std::uint8_t>(c));
    if (!step.note.empty())
        port_.Log("XMODEM", reply, step.note);
    switch (receiver_.GetState()) {
        case CXmodemReceiver::State::Complete:
            uploading_ = false;
            // An upload that completes without any block leaves the image invalid.
            port_.SetApplicationValid(receiver_.BlocksTaken() > 0);
            port_.Send(std::string("\r\nSerial upload complete\r\n") + kMenu);
            break;
        case CXmodemReceiver::State::Aborted:
            uploading_ = false;
            port_.Send(std::string("\r\nSerial upload aborted\r\n") + kMenu);
            break;
        default:
            break;
    }
}

std::string CSimEmberBootloader::Info() const {
    if (!port_.ApplicationValid())
        return "no valid image\r\n";
    // The size counts whole written pages, not the bytes the image actually used.
    return Format("image %zu bytes, version %04X\r\n", flash_.WrittenPages().size() * kPageSize,
                  flash_.VersionWord());
}

}  // namespace sim
