// YHostVrmlSummary: what a VRML file of the nodes this exporter writes holds: its shapes, their
// faces and the box of their points.
//
// The file is read in chunks of whole lines on a few threads, each chunk cut into tokens on its
// own: the numbers between two other tokens summed up as they come (their count, their bounds at
// each place modulo 3, their "-1"), the other tokens kept. A list whose first number is an integer
// is taken for an index list, the bulk of a file, and only its '-' are counted, 16 bytes at a time,
// as long as its bytes are digits, '-' and blanks. The tokens of the chunks are then walked in
// order through the exporter's nodes: Shape nodes at the top, each with an optional Appearance
// and an IndexedFaceSet geometry of coordinates, faces, texture coordinates and colours. A chunk
// whose integers turn out to be points, or that starts inside a string, is cut again. Any other
// node or field, or a list that does not fit its field, and the file is refused as not this
// exporter's, as is a file cut short.
#pragma once

#include <cstdint>
#include <string>

#include "YHostBox.h"

class YHostVrmlSummary {
public:
    long shapes = 0;
    long faces = 0;
    YHostBox box;
    // Why read returned false.
    std::string why;

    // The size bytes of the VRML file open at fd, in chunks on up to threads threads; false when
    // they cannot be read whole, or are not a whole file of this exporter's nodes.
    bool read(int fd, uint64_t size, int threads);
};
