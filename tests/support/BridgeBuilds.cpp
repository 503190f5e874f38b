// BridgeBuilds: the table of builds, wrappers and initialisers.
#include "BridgeBuilds.h"

#include <iterator>

#include "YaldirHelper31.h"
#include "YaldirHelper312.h"
#include "YaldirHelper312B27.h"
#include "YaldirHelper312B43.h"
#include "YaldirHelper312B46.h"

namespace {

// The wrapper's address is a template argument, so each instantiation is a plain function with no
// state and fits the docIsValid pointer in BridgeBuild.
template <class W, W* w>
bool docIsValidOf(YDoc* doc)
{
    return w->docIsValid(doc);
}

} // namespace

// Four rows share 3.12, so the version alone does not tell builds apart; the index, wrapper and
// initialiser do.
const BridgeBuild kBridgeBuilds[kHostBuildCount] = {
    {kBuild31, &s_docWrapper31, docIsValidOf<YDocWrapper31, &s_docWrapper31>, YaldirHelper::init31, 3.1},
    {kBuild312, &s_docWrapper312, docIsValidOf<YDocWrapper312, &s_docWrapper312>, YaldirHelper::init312, 3.12},
    {kBuild312B27, &s_docWrapper312B27, docIsValidOf<YDocWrapper312B27, &s_docWrapper312B27>, YaldirHelper::init312B27,
     3.12},
    {kBuild312B43, &s_docWrapper312B43, docIsValidOf<YDocWrapper312B43, &s_docWrapper312B43>, YaldirHelper::init312B43,
     3.12},
    {kBuild312B46, &s_docWrapper312B46, docIsValidOf<YDocWrapper312B46, &s_docWrapper312B46>, YaldirHelper::init312B46,
     3.12},
};

std::string bridgeBuildName(HostBuildIndex index)
{
    static const char* const names[] = {"V31", "V312", "V312B27", "V312B43", "V312B46"};
    // Stops the build when a host build is added without a name; the names must follow the order
    // of HostBuildIndex.
    static_assert(std::size(names) == kHostBuildCount);
    return names[index];
}
