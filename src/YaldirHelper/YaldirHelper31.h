// YaldirHelper31: the layout and the document wrapper of host 3.1.
#pragma once

#include "YDocWrapperLayout.h"
#include "YHostLayout.h"

struct YBuild31 : YWinLayoutA, YRecordLayout, YImageLayoutA, YDataBlockLayoutA, YMeshLayout31 {
    static constexpr uint32_t docActiveView = 524;
    static constexpr bool fixedExtents = true;
    static constexpr bool fixedMesh = true;
};

class YDocWrapper31 final : public YDocWrapperLayout<YBuild31> {};

extern YDocWrapper31 s_docWrapper31;
