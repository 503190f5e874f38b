// OrvInfo: what `orvtool info` tells about one mesh exchange file.
#pragma once

#include <cstdio>
#include <string>

enum class OrvVerdict {
    // Sound by every rule of the format.
    wellFormed,
    // The readers accept it, but it breaks a rule of the format (no end block, counts of
    // blocks that disagree, face indices outside the vertices, ...).
    notWellFormed,
    // The readers refuse it (or it cannot be opened).
    malformed,
};

// Prints the blocks of the file at path (tag, name, count, size), its bounding box and every
// problem found, in plain words, to out; returns the verdict, also printed as the last line.
OrvVerdict printOrvInfo(const std::string& path, FILE* out);
