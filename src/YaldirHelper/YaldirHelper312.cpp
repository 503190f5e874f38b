// YaldirHelper312: the wrapper instance and the initialiser of this build.
#include "YaldirHelper312.h"

#include "YHostInit.h"

template class YDocWrapperLayout<YBuild312>;

YDocWrapper312 s_docWrapper312;

bool YaldirHelper::init312(char** hostData)
{
    return YHostInit<YBuild312>::run(hostData, s_docWrapper312, nullptr);
}
