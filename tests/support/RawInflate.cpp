// RawInflate: zlib's inflate over the whole input, the text grown as it comes.
#include "RawInflate.h"

#include <zlib.h>

RawInflate::RawInflate(const std::string& packed)
{
    z_stream z = {};
    // Negative window bits select raw deflate, with no zlib header or checksum; 15 allows the full
    // 32 KiB window.
    if (inflateInit2(&z, -15) != Z_OK) {
        left = packed.size();
        return;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        const size_t at = text.size();
        text.resize(at + (1 << 16));
        z.next_out = reinterpret_cast<Bytef*>(text.data() + at);
        z.avail_out = 1 << 16;
        result = inflate(&z, Z_SYNC_FLUSH);
        text.resize(text.size() - z.avail_out);
        // Room left in the output with no input remaining means the stream was cut short. A full
        // buffer may leave text pending, so that case goes round again.
        if (result == Z_OK && z.avail_in == 0 && z.avail_out != 0)
            break;
    }
    ended = result == Z_STREAM_END;
    left = z.avail_in;
    inflateEnd(&z);
}
