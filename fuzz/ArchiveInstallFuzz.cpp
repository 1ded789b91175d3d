// Arbitrary bytes as an update archive, installed with and without a filter: no crash and
// nothing written outside the target folder. Half the inputs are taken as they are; the
// other half are a recipe (entry names, contents, a link flag, one damaged byte) from which
// libzip builds a well-formed archive, so that entry names and contents are explored too.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "update/ArchiveInstall.h"
#include "update/UpdateSummary.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root() {
    // Never destroyed, so the handler at exit can still remove it.
    static const fs::path* root = [] {
        // A memory file system when there is one: every input writes files.
        std::error_code error;
        const fs::path base =
            fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "korvane-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Root(), ignored);
        });
        return new fs::path(pattern);
    }();
    return *root;
}

// Recipe: names separated by '\n' up to the first 0 byte, then the contents shared out among
// them. A name starting with '@' is stored as a symbolic link.
std::string BuildArchive(const std::string& recipe) {
    const std::size_t split = recipe.find('\0');
    const std::string names = recipe.substr(0, split);
    const std::string content = split == std::string::npos ? "" : recipe.substr(split + 1);
    zip_error_t error;
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        std::abort();
    zip_source_keep(buffer);
    std::size_t start = 0, offset = 0, count = 0;
    while (start <= names.size() && count < 8) {
        std::size_t end = names.find('\n', start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(start, end - start);
        start = end + 1;
        ++count;
        const bool link = !name.empty() && name[0] == '@';
        if (link)
            name.erase(0, 1);
        const std::size_t take = std::min<std::size_t>(content.size() - offset, 64);
        zip_source_t* data = zip_source_buffer(archive, content.data() + offset, take, 0);
        offset += take;
        const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_RAW);
        if (index < 0) {
            zip_source_free(data);
            continue;
        }
        if (link)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    std::string bytes;
    if (zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
        char chunk[4096];
        for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<std::size_t>(got));
        zip_source_close(buffer);
    } else {
        zip_discard(archive);
    }
    zip_source_free(buffer);
    // One byte damaged, where the recipe's last byte says.
    if (!bytes.empty() && !recipe.empty() && (recipe.back() & 1))
        bytes[static_cast<unsigned char>(recipe.back()) % bytes.size()] ^= 0x5A;
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes = data[0] & 1 ? BuildArchive(input) : input;
    const fs::path archive = Root() / "in.zip";
    const fs::path target = Root() / "home" / "update";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CUpdateSummary summary;
    const SArchiveFilter filter = data[0] & 2 ? SArchiveFilter{"24", "10A5"} : SArchiveFilter{};
    InstallArchive(archive, target, filter, summary);
    summary.Text();

    // Only the archive itself and the target's tree may be there, and no link.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(Root(), error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path path = it->path();
        if (it->is_symlink(error))
            std::abort();
        if (path == archive || path == Root() / "home")
            continue;
        const fs::path relative = fs::relative(path, target, error);
        if (relative.empty() || *relative.begin() == "..")
            std::abort();
    }
    fs::remove_all(Root() / "home", error);
    return 0;
}
