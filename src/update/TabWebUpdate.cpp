// The update dialog run for the Modem Configuration tab.
#include "update/TabWebUpdate.h"

#include "config/AdvancedConfigure.h"
#include "update/ArchiveRestoreHook.h"
#include "update/DownloadMXIFile.h"
#include "update/DownloadMXIFileDlg.h"

void ConnectWebUpdate(CAdvancedConfigure& tab, const std::filesystem::path& home,
                      const std::string& server, QWidget* parent) {
    ConnectArchiveRestore(tab.Selection(), home);
    // Each run builds a fresh logic and dialog; logic is declared first, so it outlives the
    // dialog, whose destructor still calls logic_.SetView.
    tab.SetWebUpdateDialog([home, server, parent] {
        CDownloadMXIFile logic(home, server);
        CDownloadMXIFileDlg dialog(logic, parent);
        dialog.exec();
        return logic.Installed();
    });
}
