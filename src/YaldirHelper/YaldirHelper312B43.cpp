// YaldirHelper312B43: the wrapper instance and the initialiser of this build.
#include "YaldirHelper312B43.h"

#include "YHostInit.h"

template class YDocWrapperLayout<YBuild312B43>;

YDocWrapper312B43 s_docWrapper312B43;

bool YaldirHelper::init312B43(char** hostData)
{
    return YHostInit<YBuild312B43>::run(hostData, s_docWrapper312B43, nullptr);
}
