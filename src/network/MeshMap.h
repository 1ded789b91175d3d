// The layout of the mesh map: where each listed node sits (coordinator in the middle,
// routers on a ring, end devices around their parents) and which links join them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "network/NeighborTable.h"
#include "network/NodeList.h"

struct SMapNode {
    int row = 0;
    double x = 0;  // within -1 .. 1
    double y = 0;
    std::uint8_t type = kRouter;
    std::string label;
    bool selected = false;
    bool failed = false;
};

struct SMapLink {
    int from = 0;  // indices into the map's nodes
    int to = 0;
    bool parent = false;  // an end device's link to its parent; else a neighbour link
    int lqi = -1;         // neighbour links: the best link quality either end reported
};

struct SMeshMap {
    std::vector<SMapNode> nodes;
    std::vector<SMapLink> links;
};

SMeshMap LayoutMeshMap(const CNodeList& list,
                       const std::map<std::uint64_t, std::vector<_NeighborTableEntry>>& neighbors);

// The colour of a link quality, 0x00RRGGBB: red for 0 through yellow to green for 255.
std::uint32_t LinkQualityColour(int lqi);
