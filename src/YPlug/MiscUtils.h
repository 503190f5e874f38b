// MiscUtils: the script utilities (file copy and delete, shell commands, processors, log lines).
#pragma once

#include "QvString.h"

class MiscUtils {
public:
    // Bounding boxes in the script's memory block, in the BBox layout. A box that would not lie
    // wholly inside the block gives -1 and nothing is written.
    static float initBBox3D(double value, char* mem1, int mem1Size);
    static float addBBox3D(char* mem1, int mem1Size);
    static float getBBoxFromOrvFile(const char* text, double value, char* mem1, int mem1Size);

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
