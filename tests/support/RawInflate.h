// RawInflate: a raw deflate stream (no header) inflated back with zlib, as far as it goes.
#pragma once

#include <string>

struct RawInflate {
    std::string text;
    // Whether the stream's final block was reached, and the bytes left after where it stopped.
    bool ended = false;
    size_t left = 0;

    explicit RawInflate(const std::string& packed);
};
