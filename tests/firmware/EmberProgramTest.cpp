// Programming through an Ember bootloader: the menu, the XMODEM-CRC upload (received by
// Debian's lrzsz "rx -c" for the whole run), NAKs, stray replies and a menu without upload.
#include <gtest/gtest.h>

#include "EmberDevice.h"
#include "ProgramFixture.h"

namespace {

class EmberProgram : public ProgramFixture {
  protected:
    // The bootloader already runs: the run finds the Ember menu at 115200 baud.
    void AttachEmber(CEmberDevice& device) {
        // Attach links the fixture's program to the device at the bootloader's 115200 baud.
        Attach(device, 115200);
        program.SetNeedCommandMode(false);
        program.SetAppRunning(false);
    }
};

// 128-byte pages 0 and 3 hold firmware, 1 and 2 are holes.
const Memory kMemory = {{0x000, RandomBytes(200, 31)}, {0x1A0, RandomBytes(40, 32)}};
// With 128-byte pages the first chunk covers bytes 0 to 199, which is pages 0 and 1, and 0x1A0 =
// 416 falls in page 3 (384 to 511), so pages 0 to 3 make four blocks.
constexpr std::uint16_t kPage = 128;

TEST_F(EmberProgram, UploadToLrzszRx) {
    CTempFolder rxFolder;
    CEmberDevice device({.rxFolder = rxFolder.Path()});
    AttachEmber(device);
    EXPECT_EQ(program.ProgramModem(Firmware(kMemory), "240", false, kPage), kFlashOk);

    Bytes expected;
    for (const auto& [number, page] : PagesOf(kMemory, kPage, true))
        expected.insert(expected.end(), page.begin(), page.end());
    const std::string received = rxFolder.ReadFile(CEmberDevice::kRxFileName);
    EXPECT_EQ(Bytes(received.begin(), received.end()), expected);
    // An exit status of 0 from rx and the menu that PumpRx restores let the run's '2' arrive,
    // which gives the choices "12" and Running.
    EXPECT_EQ(device.RxExitStatus(), 0);
    EXPECT_EQ(device.MenuChoices(), "12");
    EXPECT_TRUE(device.Running());
    EXPECT_EQ(progress.Statuses(),
              (std::vector<std::string>{"", "Entered programming mode", "Programming Modem",
                                        "Waiting for module to reset"}));
    // One progress step per block: four blocks for pages 0 to 3.
    EXPECT_EQ(progress.RangeOf("Programming Modem"), 4);
    EXPECT_EQ(progress.StepsAfter("Programming Modem"), 4);
}

// The attempts follow from four blocks: nine NAKs and one ACK each give 4 × 10 = 40; ten NAKs on
// block 1 stop the run after 10 frames; a stray reply stops it after 1; without a "C" no frame is
// sent at all.
TEST_F(EmberProgram, BlocksAndTheirReplies) {
    struct Case {
        const char* name;
        SEmberConfig config;
        int result;
        int attempts;
        const char* lastStatus;
    } cases[] = {
        {"nine NAKs per block are resent",
         {.naksPerBlock = 9},
         kFlashOk,
         40,
         "Waiting for module to reset"},
        {"the tenth NAK ends the run",
         {.naksPerBlock = 10},
         kFlashPageVerify,
         10,
         "Programming Modem"},
        {"a reply that is neither ACK nor NAK",
         {.garbageReply = true},
         kFlashBootloaderError,
         1,
         "Programming Modem"},
        {"no request for blocks", {.noUploadRequest = true}, kFlashNoBootloader, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no rxFolder, so the device's own receiver answers every frame with the
        // configured faults.
        CEmberDevice device(c.config);
        CRadio callerRadio;
        callerRadio.SetPortName(device.SlavePath());
        callerRadio.SetBaudRate(115200);
        ASSERT_TRUE(callerRadio.Open());
        // Each case gets its own program and radio, so nothing carries over from an earlier case.
        FlashProgram run;
        CProgressLog log;
        run.AttachRadio(callerRadio);
        run.SetProgressCallback(log.Callback());
        run.SetNeedCommandMode(false);
        run.SetAppRunning(false);
        EXPECT_EQ(run.ProgramModem(Firmware(kMemory), "240", false, kPage), c.result);
        EXPECT_EQ(device.BlockAttempts(), c.attempts);
        // An empty last status means the run never got past its first status.
        EXPECT_EQ(log.Statuses().back(), c.lastStatus);
        if (c.result == kFlashOk) {
            std::vector<Bytes> expected;
            for (const auto& [number, page] : PagesOf(kMemory, kPage, true))
                expected.push_back(page);
            EXPECT_EQ(device.Blocks(), expected);
        }
        if (c.result == kFlashPageVerify) {
            // The tenth NAK ends the run after a single progress step.
            EXPECT_EQ(log.StepsAfter("Programming Modem"), 1);
        }
    }
}

}  // namespace
