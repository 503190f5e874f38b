// YaldirHelper312B43: the layout and the document wrapper of host 3.12 build 43.
#pragma once

#include "YDocWrapperLayout.h"
#include "YHostLayout.h"

struct YBuild312B43 : YWinLayoutB, YRecordLayout, YImageLayoutB, YDataBlockLayoutB, YMeshLayout312B43 {
    static constexpr uint32_t docActiveView = 532;
    static constexpr bool fixedExtents = false;
    static constexpr bool fixedMesh = false;
};

class YDocWrapper312B43 final : public YDocWrapperLayout<YBuild312B43> {};

extern YDocWrapper312B43 s_docWrapper312B43;
