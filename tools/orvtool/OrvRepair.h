// OrvRepair: `orvtool repair`, a mesh exchange file's mesh repaired as it is, unplaced, into a
// new file.
#pragma once

#include <string>

// Reads in's Points, Face4, UV4 and MRGB blocks, repairs the mesh (QvMeshRepair) and writes it to
// out with its texture coordinates and colours, replacing a file there; prints what the repair
// did and the check's figures of the result. The exit status: 0 when out was written and its mesh
// is printable, 1 otherwise. threads: -1 for one per CPU.
int runOrvRepair(const std::string& in, const std::string& out, int threads);
