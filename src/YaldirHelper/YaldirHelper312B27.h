// YaldirHelper312B27: the layout and the document wrapper of host 3.12 build 27.
#pragma once

#include "YDocWrapperLayout.h"
#include "YHostLayout.h"

struct YBuild312B27 : YWinLayoutA, YRecordLayout, YImageLayoutA, YDataBlockLayoutA, YMeshLayout312B27 {
    static constexpr uint32_t docActiveView = 528;
    static constexpr bool fixedExtents = true;
    static constexpr bool fixedMesh = false;
};

class YDocWrapper312B27 final : public YDocWrapperLayout<YBuild312B27> {};

extern YDocWrapper312B27 s_docWrapper312B27;
