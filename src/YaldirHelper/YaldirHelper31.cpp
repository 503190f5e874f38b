// YaldirHelper31: the wrapper instance and the initialiser of this build.
#include "YaldirHelper31.h"

#include "YHostInit.h"

template class YDocWrapperLayout<YBuild31>;

YDocWrapper31 s_docWrapper31;

bool YaldirHelper::init31(char** hostData)
{
    return YHostInit<YBuild31>::run(hostData, s_docWrapper31, nullptr);
}
