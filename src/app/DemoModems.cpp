// The demo modems: a Varro in transparent mode at 9600 baud and a Merrow in API mode.
#include "app/DemoModems.h"

#include <memory>

#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"

std::vector<std::string> RegisterDemoModems() {
    static const std::vector<std::string> entries = [] {
        SSimConfig varro;
        RegisterSimModem("varro", std::make_shared<CSimModem>(varro));

        SSimConfig merrow;
        merrow.apiMode = 1;
        merrow.firmwareVersion = 0x2305;
        merrow.hardwareVersion = 0x1A02;
        merrow.serialNumber = 0x0013A20040C3D4E5;
        RegisterSimModem("merrow-api", std::make_shared<CSimModem>(merrow));

        return std::vector<std::string>{"Simulated Varro modem (sim:varro)",
                                        "Simulated Merrow modem, API mode (sim:merrow-api)"};
    }();
    return entries;
}
