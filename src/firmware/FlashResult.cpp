// Result code texts.
#include "firmware/FlashResult.h"

std::string FlashResultText(int code) {
    // kFlashOk, kFlashFileNotFound, kFlashFileNotLoadable and any other value reach the default
    // and get an empty text, so these cannot be told apart by their text.
    switch (code) {
        case kFlashLostBootloader:
            return "Lost communication with Boot loader";
        case kFlashBootloaderError:
            return "unspecified error in Boot loader";
        case kFlashChecksumError:
            return "Program failed do to flash checksum error";
        case kFlashNoCommandMode:
            return "Unable to enter command mode";
        case kFlashNoBootloader:
            return "Unable to run Boot loader";
        case kFlashIncompatible:
            return "Unable to program incompatible file";
        case kFlashPageVerify:
            return "Program failed page verify";
        case kFlashPortNotOpened:
            return "Unable to open com port";
        default:
            return "";
    }
}
