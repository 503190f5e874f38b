// BridgeBuilds: each supported host build with the bridge's wrapper and initialiser for it.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedHost.h"

class YDocWrapper;
struct YDoc;

struct BridgeBuild {
    HostBuildIndex index;
    const HostBuild& host() const { return kHostBuilds[index]; }
    YDocWrapper* wrapper;
    bool (*docIsValid)(YDoc* doc);
    bool (*init)(char** hostData);
    // The version number a script passes for this build.
    double version;
};

extern const BridgeBuild kBridgeBuilds[kHostBuildCount];

inline std::ostream& operator<<(std::ostream& out, const BridgeBuild& b)
{
    return out << b.host().name;
}

// For test names.
std::string bridgeBuildName(HostBuildIndex index);
