// OrvSamples: generated meshes with texture coordinates and vertex colours, and their files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QvArray.h"
#include "QvVector2f.h"
#include "QvVector3f.h"

// A mesh in the form the readers return it: four indices per face (the fourth -1 for a
// triangle), four texture coordinates per face in corner order, one colour word per vertex.
struct OrvSampleMesh {
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
    QvArray<QvVector2f> uvs;
    QvArray<uint32_t> mrgb;
};

// The names makeOrvSample knows, in the order the help lists them.
const std::vector<std::string>& orvSampleNames();
// A one-line description of the sample, for the help.
std::string orvSampleDescription(const std::string& name);
// The mesh's faces that are quads (the rest are triangles).
int orvSampleQuads(const OrvSampleMesh& mesh);
// False for an unknown name. Every face is wound counter-clockwise seen from outside.
bool makeOrvSample(const std::string& name, OrvSampleMesh& mesh);
// Writes the file header, the Points, Face4, UV4 and MRGB blocks and the end block. False,
// with error telling why and no file left behind, when the file cannot be written.
bool writeOrvSample(const std::string& path, const OrvSampleMesh& mesh, std::string& error);
