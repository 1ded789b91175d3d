// Network list files (".netlst"): one section per node, named by its position, with the
// node's keys; saving edits the existing text so that sections beyond the list stay.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "network/MeshNode.h"

// The file's text with each node's keys set in its section ("[0]", "[1]", ...): a missing
// section is appended with an empty line after it, a key's line is replaced within its
// section or added at the section's end. Other lines stay as they are.
std::string UpdateNetworkListText(const std::string& text, const std::vector<MeshNode>& nodes);

// Nodes of sections 0, 1, 2, ... up to the first section that has neither "SH" nor "NI".
// Damaged lines and values are skipped; a key that is missing reads as 0 (or empty).
std::vector<MeshNode> ParseNetworkList(const std::string& text);

// Saves the nodes over the file (created when missing) through a temporary file.
std::error_code SaveNetworkList(const std::filesystem::path& path,
                                const std::vector<MeshNode>& nodes);
// The nodes of a file; none when it cannot be read.
std::vector<MeshNode> LoadNetworkList(const std::filesystem::path& path);
