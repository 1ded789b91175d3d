// A programmer attached to a scripted device through a real pty, with a scripted host, a
// progress log and a temporary folder for firmware files.
#pragma once

#include <gtest/gtest.h>

#include "FirmwareText.h"
#include "ProgressLog.h"
#include "PtyDevice.h"
#include "app/TesmarApp.h"
#include "firmware/FlashProgram.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

class ProgramFixture : public ::testing::Test {
  protected:
    void SetUp() override { TheApp().ResetFlags(); }
    void TearDown() override { TheApp().ResetFlags(); }

    void Attach(CPtyDevice& device, std::uint32_t baud) {
        caller.SetPortName(device.SlavePath());
        caller.SetBaudRate(baud);
        ASSERT_TRUE(caller.Open());
        // Short guard times: these tests are about the exchange, not the default timing.
        caller.SetGuardTimes(100, 50, '+');
        program.AttachRadio(caller);
        program.SetProgressCallback(progress.Callback());
    }

    std::filesystem::path Firmware(const Memory& memory) {
        folder.WriteFile("fw.hex", IntelHexOf(memory));
        return folder / "fw.hex";
    }

    // The pages a memory map makes: 0xFF where it has nothing; every page from 0 to the
    // highest when everyPage is set, else only those it touches.
    static std::map<std::uint32_t, Bytes> PagesOf(const Memory& memory, std::uint16_t size,
                                                  bool everyPage) {
        std::map<std::uint32_t, Bytes> pages;
        for (const auto& [address, value] : BytesOf(memory)) {
            Bytes& page = pages[address / size];
            page.resize(size, 0xFF);
            page[address % size] = value;
        }
        if (everyPage && !pages.empty())
            for (std::uint32_t k = 0; k < pages.rbegin()->first; ++k)
                pages[k].resize(size, 0xFF);
        return pages;
    }

    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder folder;
    CRadio caller;
    FlashProgram program;
    CProgressLog progress;
};
