// A modem with an Ember bootloader, written from the modem's side: a text menu at 115200
// baud whose upload choice receives XMODEM-CRC blocks, either by itself (with the faults a
// test asks for) or through Debian's lrzsz "rx -c" as the receiver.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "PtyDevice.h"

struct SEmberConfig {
    int naksPerBlock = 0;          // the first attempts of every block are answered NAK
    bool garbageReply = false;     // blocks are answered with a byte that is neither ACK nor NAK
    bool noUploadRequest = false;  // the upload choice never asks for blocks with "C"
    // When set, "rx -c" run in this folder receives the upload into kRxFileName.
    std::filesystem::path rxFolder{};
};

class CEmberDevice : public CPtyDevice {
  public:
    static constexpr const char* kRxFileName = "upload.bin";
    static constexpr const char* kMenu =
        "\r\nEmber bootloader\r\n1. upload ebl\r\n2. run\r\n3. ebl info\r\nBL > ";

    explicit CEmberDevice(SEmberConfig config);
    ~CEmberDevice() override;

    std::vector<std::vector<std::uint8_t>> Blocks();  // data of the blocks taken, in order
    int BlockAttempts();
    std::string MenuChoices();
    bool Running();      // the application was started with choice 2
    int RxExitStatus();  // -1 until rx ended

  protected:
    void OnByte(std::uint8_t byte) override;
    void OnIdle() override;

  private:
    enum class State { Menu, Upload, Relay, Running };
    void OnBlock();
    void SpawnRx();
    void PumpRx();

    SEmberConfig config_;
    State state_ = State::Menu;
    std::vector<std::uint8_t> block_;
    std::uint8_t expected_ = 1;
    std::vector<std::vector<std::uint8_t>> blocks_;
    int attempts_ = 0;
    int naks_ = 0;
    std::string choices_;
    // lrzsz rx: its socket, its process and what it sent before the upload was chosen.
    int rxSocket_ = -1;
    pid_t rxPid_ = -1;
    int rxStatus_ = -1;
    std::vector<std::uint8_t> rxHeld_;
};
