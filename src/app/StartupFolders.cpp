// Descriptor folders from the start-up options.
#include "app/StartupFolders.h"

SDescriptorFolders StartupDescriptorFolders(const std::filesystem::path& home,
                                            const StartupOptions& options) {
    // The field order must match SDescriptorFolders: home, first work folder, second work folder,
    // then the recursive-search flag.
    return SDescriptorFolders{home, options.firstDescriptorFolder, options.secondDescriptorFolder,
                              options.recursiveDescriptorSearch};
}
