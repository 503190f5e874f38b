// YaldirHelper312B46: the wrapper instances and the initialiser of this build.
#include "YaldirHelper312B46.h"

#include "YHostInit.h"

// Gives the shared initialiser this build's document wrapper and a script runner that calls
// straight into the host.
template class YDocWrapperLayout<YBuild312B46>;

YDocWrapper312B46 s_docWrapper312B46;
YUtilWrapper312B46 s_utilWrapper312B46;

bool YUtilWrapper312B46::runYScript(YUtility* utility, const QvString& script)
{
    if (!utility)
        return false;
    // The pointer is itself the entry's address, not a record holding it.
    const Entry entry = reinterpret_cast<Entry>(utility);
    const char* text = script.c_str();
    return entry(3.12f, 7, 0, 0, text ? text : "", 0) == 0;
}

bool YaldirHelper::init312B46(char** hostData)
{
    // The other builds pass null for the utility wrapper.
    return YHostInit<YBuild312B46>::run(hostData, s_docWrapper312B46, &s_utilWrapper312B46);
}
