// The archive restore as the descriptor selection's fallback.
#include "update/ArchiveRestoreHook.h"

#include "config/DescriptorSelection.h"
#include "update/DownloadMXIFile.h"

// Each fallback call builds a fresh CDownloadMXIFile with no server, so only the archive tree is
// searched, and returns ArchiveRestore's answer; home is captured by value.
void ConnectArchiveRestore(CDescriptorSelection& selection, const std::filesystem::path& home) {
    selection.SetWebUpdate([home](const std::string& typeNumber, const std::string& version) {
        CDownloadMXIFile restore(home, {});
        return restore.ArchiveRestore(typeNumber, version);
    });
}
