// YaldirHelper312B27: the wrapper instance and the initialiser of this build.
#include "YaldirHelper312B27.h"

#include "YHostInit.h"

template class YDocWrapperLayout<YBuild312B27>;

YDocWrapper312B27 s_docWrapper312B27;

bool YaldirHelper::init312B27(char** hostData)
{
    return YHostInit<YBuild312B27>::run(hostData, s_docWrapper312B27, nullptr);
}
