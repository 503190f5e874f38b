// YaldirHelper312B46: the layout and the document wrapper of host 3.12 build 46.
#pragma once

#include "YDocWrapperLayout.h"
#include "YHostLayout.h"

struct YBuild312B46 : YWinLayoutB, YRecordLayout, YImageLayoutB, YDataBlockLayoutB, YMeshLayout312B46 {
    static constexpr uint32_t docActiveView = 532;
    static constexpr bool fixedExtents = false;
    static constexpr bool fixedMesh = false;
};

class YDocWrapper312B46 final : public YDocWrapperLayout<YBuild312B46> {};

extern YDocWrapper312B46 s_docWrapper312B46;

#include "YUtilWrapper.h"

// Runs scripts through the host's utility entry, which this build passes in slot 7.
class YUtilWrapper312B46 final : public YUtilWrapper {
public:
    // The entry's form: version 3.12, command 7 (run a script), 0, 0, the text, 0; 0 for success.
    using Entry = int (*)(float version, int command, int a, int b, const char* script, int c);

    // False for a null utility; otherwise whether the host returned 0.
    bool runYScript(YUtility* utility, const QvString& script) override;
};

extern YUtilWrapper312B46 s_utilWrapper312B46;
