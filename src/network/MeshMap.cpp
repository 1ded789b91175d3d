// Mesh map layout.
#include "network/MeshMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Radii in the unit coordinates of SMapNode: 0.5 for the routers' ring, 0.92 for the end devices'
// outer ring, and 0.25 for children around a parent in the middle.
constexpr double kRouterRing = 0.5;
constexpr double kOuterRing = 0.92;
constexpr double kChildDistance = 0.25;

// Returns the angle of the i-th of count equal steps around the circle, starting at offset. For
// example, i 1 of count 4 with offset 0 gives pi/2. A count of 0 gives the offset itself.
double Angle(std::size_t i, std::size_t count, double offset = 0) {
    return count == 0 ? offset
                      : offset + 2 * std::numbers::pi * static_cast<double>(i) /
                                     static_cast<double>(count);
}

}  // namespace

SMeshMap LayoutMeshMap(const CNodeList& list,
                       const std::map<std::uint64_t, std::vector<_NeighborTableEntry>>& neighbors) {
    SMeshMap map;
    std::vector<int> coordinators, routers, ends;
    // Each list row becomes one map node, in row order, so a map index equals its list row here.
    // Any type other than coordinator or end device, PAN included, is laid out as a router.
    for (int row = 0; row < list.Count(); ++row) {
        const MeshNode& node = list.At(row);
        SMapNode item;
        item.row = row;
        item.type = node.deviceType;
        // Placeholder rows, and rows without an identifier, fall back to the address text.
        item.label = node.placeholder || node.nodeIdentifier.empty() ? node.addressText
                                                                     : node.nodeIdentifier;
        item.selected = node.selected;
        item.failed = node.background == kColourFailed;
        const int index = static_cast<int>(map.nodes.size());
        map.nodes.push_back(item);
        if (node.deviceType == kCoordinator)
            coordinators.push_back(index);
        else if (node.deviceType == kEndDevice)
            ends.push_back(index);
        else
            routers.push_back(index);
    }
    auto place = [&](int index, double radius, double angle, double cx = 0, double cy = 0) {
        map.nodes[static_cast<std::size_t>(index)].x = cx + radius * std::cos(angle);
        map.nodes[static_cast<std::size_t>(index)].y = cy + radius * std::sin(angle);
    };
    for (std::size_t i = 0; i < coordinators.size(); ++i)
        place(coordinators[i], coordinators.size() > 1 ? 0.12 : 0, Angle(i, coordinators.size()));
    for (std::size_t i = 0; i < routers.size(); ++i)
        place(routers[i], kRouterRing, Angle(i, routers.size(), -std::numbers::pi / 2));

    // End devices fan out around their parent, away from the middle.
    auto parentIndex = [&](int index) {
        // Finds the first node that is not an end device and whose network address equals this
        // node's parent address, by a linear search. It returns -1 when nothing matches, for
        // example for kNoParent. Only routers and coordinators are ever found, and they are placed
        // already.
        const MeshNode& node = list.At(map.nodes[static_cast<std::size_t>(index)].row);
        for (std::size_t i = 0; i < map.nodes.size(); ++i) {
            const MeshNode& other = list.At(map.nodes[i].row);
            if (other.deviceType != kEndDevice && other.networkAddress == node.parentAddress)
                return static_cast<int>(i);
        }
        return -1;
    };
    std::map<int, std::vector<int>> children;
    std::vector<int> orphans;
    for (int index : ends) {
        const int parent = parentIndex(index);
        if (parent >= 0)
            children[parent].push_back(index);
        else
            orphans.push_back(index);
    }
    // Each router's end devices share its sector of an outer ring, so that no two fans
    // overlap; the coordinator's sit on a small ring around it.
    const double sector =
        2 * std::numbers::pi / static_cast<double>(std::max<std::size_t>(1, routers.size()));
    for (const auto& [parent, kids] : children) {
        const SMapNode& p = map.nodes[static_cast<std::size_t>(parent)];
        const std::size_t n = kids.size();
        // A parent within 0.2 of the middle, that is a coordinator at radius 0 or 0.12, gets its
        // children on a small ring around itself, starting at pi/4.
        const bool middle = std::hypot(p.x, p.y) < 0.2;
        for (std::size_t i = 0; i < n; ++i) {
            if (middle) {
                place(kids[i], kChildDistance, Angle(i, n, std::numbers::pi / 4), p.x, p.y);
            } else {
                // The children spread over 84% of the sector, centred on the parent's own angle.
                // For example, with a sector of pi/2 and 2 children, they sit at the parent's
                // angle -0.105pi and +0.105pi.
                const double angle =
                    std::atan2(p.y, p.x) - sector * 0.42 +
                    sector * 0.84 * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
                // Crowded sectors stagger their end devices over two rings.
                const double radius = n > 6 && i % 2 == 1 ? kOuterRing - 0.12 : kOuterRing - 0.02;
                place(kids[i], radius, angle);
            }
            // A parent link always runs from the child to its parent and carries no quality (-1).
            map.links.push_back({kids[i], parent, true, -1});
        }
    }
    // End devices with no parent in the list spread evenly over the outer ring, starting at pi/7.
    for (std::size_t i = 0; i < orphans.size(); ++i)
        place(orphans[i], kOuterRing, Angle(i, orphans.size(), std::numbers::pi / 7));

    // Neighbour links, once per pair, with the better quality either end reported.
    auto findNode = [&](const _NeighborTableEntry& entry) {
        for (std::size_t i = 0; i < map.nodes.size(); ++i) {
            const MeshNode& node = list.At(map.nodes[i].row);
            // Matches on the 64-bit serial. Only when the entry's extended address is 0 does it
            // match on the network address.
            if (node.Serial() == entry.extendedAddress ||
                (entry.extendedAddress == 0 && node.networkAddress == entry.networkAddress))
                return static_cast<int>(i);
        }
        return -1;
    };
    std::map<std::pair<int, int>, int> best;
    for (std::size_t i = 0; i < map.nodes.size(); ++i) {
        // Neighbour tables are keyed by a node's serial. A node without a fetched table adds no
        // links of its own.
        auto table = neighbors.find(list.At(map.nodes[i].row).Serial());
        if (table == neighbors.end())
            continue;
        for (const _NeighborTableEntry& entry : table->second) {
            const int other = findNode(entry);
            if (other < 0 || other == static_cast<int>(i))
                continue;
            // The key is ordered (smaller index first), so A reporting B and B reporting A merge
            // into one link.
            const std::pair<int, int> key{std::min(static_cast<int>(i), other),
                                          std::max(static_cast<int>(i), other)};
            // The pair starts at -1, and every report raises it to the highest LQI that either end
            // gave.
            int& lqi = best.try_emplace(key, -1).first->second;
            lqi = std::max<int>(lqi, entry.lqi);
        }
    }
    // The neighbour links follow all parent links, in ascending pair order, so they are drawn over
    // the parent links.
    for (const auto& [pair, lqi] : best)
        map.links.push_back({pair.first, pair.second, false, lqi});
    return map;
}

std::uint32_t LinkQualityColour(int lqi) {
    // The LQI is clamped to 0..255 and scaled to q in 0..1. Below 0.5, red stays at 220 while
    // green climbs. From 0.5 on, red falls to 0 and green runs from 170 to 185. For example, 0
    // gives 0xDC0028 and 255 gives 0x00B928; blue is always 40.
    const double q = std::clamp(lqi, 0, 255) / 255.0;
    const auto red = static_cast<std::uint32_t>(q < 0.5 ? 220 : 220 * (1 - q) * 2);
    const auto green = static_cast<std::uint32_t>(q < 0.5 ? 200 * q * 2 : 170 + 30 * (q - 0.5));
    return red << 16 | green << 8 | 40;
}
