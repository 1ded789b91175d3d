// The demo modems: a Varro 2.4 in transparent mode at 9600 baud, a Merrow 868 in API mode and
// a Varro 2.4 mesh coordinator with a simulated mesh behind it, each serving the parameters of
// its bundled descriptor.
#include "app/DemoModems.h"

#include <memory>

#include "common/HomeFolder.h"
#include "sim/DescriptorParams.h"
#include "sim/SimMesh.h"
#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"

namespace fs = std::filesystem;

namespace {

// An installed korvane finds the descriptors beside it (<prefix>/share/korvane); one run
// from its build folder takes them from the source tree.
fs::path BundledUpdateFolder() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path installed = exe.parent_path().parent_path() / "share" / "korvane" / "update";
        if (fs::is_directory(installed, error))
            return installed;
    }
    return fs::path(KORVANE_SHARE_DIR) / "update";
}

const fs::path kBundledUpdate = BundledUpdateFolder();

void FillUpdateFolder(const fs::path& demoHome) {
    const fs::path update = demoHome / "update";
    std::error_code error;
    if (fs::exists(update, error) || !fs::exists(kBundledUpdate, error))
        return;
    EnsureFolder(demoHome);
    fs::copy(kBundledUpdate, update, fs::copy_options::recursive, error);
}

std::shared_ptr<CSimModem> DemoModem(const char* descriptor, SSimConfig config) {
    LoadDescriptorParams(kBundledUpdate / descriptor, config);
    return std::make_shared<CSimModem>(std::move(config));
}

}  // namespace

std::vector<std::string> RegisterDemoModems(const fs::path& demoHome) {
    FillUpdateFolder(demoHome);

    RegisterSimModem("varro", DemoModem("varro/varro24_10a5.mxi", SSimConfig{}));

    SSimConfig merrow;
    merrow.apiMode = 1;
    merrow.firmwareVersion = 0x1003;
    merrow.hardwareVersion = 0x1E02;  // type number 0x1E = 30
    merrow.serialNumber = 0x0013A20040C3D4E5;
    RegisterSimModem("merrow-api", DemoModem("merrow/merrow868_1003.mxi", merrow));

    // A mesh coordinator in API mode with a dozen routers and end devices behind it, for the
    // network view ("Remote Configuration..." on the Modem Configuration tab).
    SSimConfig coordinator;
    coordinator.apiMode = 1;
    coordinator.firmwareVersion = 0x1A07;
    coordinator.hardwareVersion = 0x1846;
    coordinator.serialNumber = 0x0013A20040D5E6F7;
    std::shared_ptr<CSimModem> mesh = DemoModem("varro/varro24_mesh_1a07.mxi", coordinator);
    mesh->AttachMesh(std::make_shared<CSimMesh>(GenerateMesh(12)));
    RegisterSimModem("mesh", mesh);

    return {"Simulated Varro modem (sim:varro)",
            "Simulated Merrow modem, API mode (sim:merrow-api)",
            "Simulated Varro mesh coordinator, API mode (sim:mesh)"};
}
