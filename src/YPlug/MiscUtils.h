// MiscUtils: the script utilities (file copy and delete, shell commands, processors, log lines).
#pragma once

#include "QvString.h"

class MiscUtils {
public:
    // Source of DoCopyTo; kept until the next SetCopySrc, so one source reaches several targets.
    static QvString s_fileCopySrc;

    static float setCopySrc(const char* text);
    // 0 when the copy succeeded, -1 otherwise: the log is a sink, so the result is the
    // script's only way to know.
    static float doCopyTo(const char* text);
    static float fileDelete(const char* text);
    static float system(const char* text);
    static float getNumProcs();
    static float printInLog(const char* text);
};
