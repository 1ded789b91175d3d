// The maker's update server, used when the command line names none.
#pragma once

#include "app/TesmarApp.h"

inline constexpr const char* kDefaultUpdateHost = "ftp.haldenradio.com";

// With the program's own title and no /X host, the maker's host is used.
inline void ApplyDefaultUpdateHost(CTesmarApp& app) {
    if (app.title == kApplicationTitle && app.updateHost.empty())
        app.updateHost = kDefaultUpdateHost;
}
