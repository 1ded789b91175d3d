// The descriptor folders a run gives the Modem Configuration tab: the home folder and the
// command line's work folders and recursive search.
#pragma once

#include <filesystem>

#include "app/StartupOptions.h"
#include "config/DescriptorCatalogue.h"

SDescriptorFolders StartupDescriptorFolders(const std::filesystem::path& home,
                                            const StartupOptions& options);
