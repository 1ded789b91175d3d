// The source tree's bundled data folder (demo update folder), found wherever the tests run
// and however the compiler spells source paths.
#pragma once

#include <filesystem>

inline std::filesystem::path ShareFolder() {
    return KORVANE_TEST_SHARE_DIR;
}
