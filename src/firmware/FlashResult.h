// Result codes of the flash programmer and the texts shown for them.
#pragma once

#include <string>

enum FlashResult : int {
    kFlashOk = 0,
    kFlashLostBootloader = 0x200,
    kFlashBootloaderError = 0x210,
    kFlashChecksumError = 0x220,
    kFlashNoCommandMode = 0x230,
    kFlashNoBootloader = 0x240,
    kFlashIncompatible = 0x250,
    kFlashPageVerify = 0x260,
    kFlashPortNotOpened = 0x270,
    kFlashFileNotFound = 0x280,
    kFlashFileNotLoadable = 0x290,
};

// The text for a result code; empty for success, for 640 and 656 (which have none) and for
// codes that are not the programmer's.
std::string FlashResultText(int code);
