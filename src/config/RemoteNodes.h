// What the Modem Configuration tab needs of the network view while that view is visible:
// its Read and Write then act on the nodes selected in the view's list.
#pragma once

#include <vector>

#include "config/ModemCommand.h"

class CRemoteNodes {
  public:
    virtual ~CRemoteNodes() = default;
    virtual bool RemoteActive() const = 0;
    virtual int SelectedNodeCount() const = 0;
    // Fills the value of every command from each selected node; 0 when all were read, 1 when
    // the port is closed or, with stopAtFirstFailure, a node did not answer.
    virtual int ReadNodes(std::vector<_ModemCommand>& commands, bool stopAtFirstFailure) = 0;
    virtual void WriteNodes(const std::vector<_ModemCommand>& commands) = 0;
};
