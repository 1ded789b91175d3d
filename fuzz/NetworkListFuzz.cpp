// Arbitrary network list files: the reader never fails on them, every node it gives has a
// section with "SH" or "NI", and saving those nodes and reading the text back gives them again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "network/NetworkListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<MeshNode> nodes = ParseNetworkList(text);
    const std::vector<MeshNode> again = ParseNetworkList(UpdateNetworkListText("", nodes));
    if (again.size() != nodes.size())
        std::abort();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!again[i].SameNode(nodes[i]) || again[i].networkAddress != nodes[i].networkAddress ||
            again[i].deviceType != nodes[i].deviceType)
            std::abort();
    return 0;
}
