// ExportAllUtils: the declared mesh-file list that every export reads.
#pragma once

#include "BBox.h"
#include "QvArray.h"
#include "QvMatrix4f.h"
#include "QvMeshStages.h"
#include "QvString.h"
#include "QvVector3f.h"

class ExportAllUtils {
public:
    // Three parallel lists, one entry per declared file, always of the same length.
    static QvArray<QvString> m_OrvFileNames;
    static QvArray<QvString> m_textureFileNames;
    static QvArray<char> m_OrvFileVisibility;

    static float startDeclareOrvFiles();
    static float addOneOrvFile(const char* text);
    static float setTextureFileNameForLastOrv(const char* text);
    static float declareLastOrvInvisible();
    static float endDeclareOrvFiles();
    static float deleteDeclaredOrvFiles();

    // The exports of every declared file into one file: 0 when it was written whole, -1 when
    // it could not be created or a write failed (an earlier file at the path stays as it was).
    static float exportSTLAllDeclaredOrv(const char* text);
    static float exportVRMLAllDeclaredOrv(const char* text);
    // The declared files as one 3MF package, placed as above and then turned Z up.
    static float export3MFAllDeclaredOrv(const char* text);
    // A picture of the scene as the 3MF package holds it, size x size pixels (0 for 512), into
    // the PNG file text: 0 when it was written whole; -1 for a bad size, a scene with nothing to
    // draw, or a file that cannot be written (an earlier file at the path is kept).
    static float exportPreviewAllDeclaredOrv(const char* text, double value);
};

QvArray<QvString>& getDeclaredOrvFileNames();
QvArray<QvString>& getDeclaredTextureFileNames();
QvArray<char>& getDeclaredOrvFileVisibility();
// What every export and the check do to each placed mesh between reading and writing; none
// unless a setting declares one.
QvMeshStages& getDeclaredMeshStages();

// Placement: the common box of every declared file's vertices and the matrix that moves its
// minimum corner to the origin and scales its Y extent to the height. All arithmetic in float.
BBox computeAllOrvFilesBBox();
void addVerticesToBBox(BBox& box, const QvArray<QvVector3f>& vertices);
void getVerticesBBox(BBox& box, const QvArray<QvVector3f>& vertices);
void buildMatrix(QvMatrix4f& m, float height, const BBox& box);
// The flip-and-switch forms: no flag selects a flip or a switch yet, so they place as above.
void buildMatrix(QvMatrix4f& m, float height, bool flag0, bool flag1, bool flag2, bool flag3, const BBox& box);
void buildMatrix(QvMatrix4f& m, float height, int code, const BBox& box);
// The matrix every export places the declared files by, for the declared height; with zUp, turned
// from the host's Y-up frame into a Z-up one by turnToZUp. placedBox, when given, takes the
// common box's corners placed.
QvMatrix4f placementMatrix(bool zUp = false, BBox* placedBox = nullptr);
// The placement m of the files of box followed by the turn from the host's Y-up frame to a Z-up
// one, (x, y, z) to (x, -z, y), a proper rotation that keeps windings and outward normals, moved
// along the new Y so that the placed box stays in the positive octant: its height, along Y before,
// is along Z after.
QvMatrix4f turnToZUp(const QvMatrix4f& m, const BBox& box);
