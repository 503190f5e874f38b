// YaldirHelper312: the layout and the document wrapper of host 3.12.
#pragma once

#include "YDocWrapperLayout.h"
#include "YHostLayout.h"

struct YBuild312 : YWinLayoutA, YRecordLayout, YImageLayoutA, YDataBlockLayoutA, YMeshLayout31 {
    static constexpr uint32_t docActiveView = 528;
    static constexpr bool fixedExtents = false;
    static constexpr bool fixedMesh = false;
};

class YDocWrapper312 final : public YDocWrapperLayout<YBuild312> {};

extern YDocWrapper312 s_docWrapper312;
