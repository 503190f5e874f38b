// QvVRMLExport: writes meshes into one VRML 2.0 file, one Shape node per mesh, with an optional
// image texture, texture coordinates and per-vertex colours.
//
// A face with an index outside the vertex array (other than -1 in the fourth place) is left out
// with its texture coordinates; texture coordinates not one per face corner, or colours not one
// per vertex, are written as absent. The file replaces the target only when every byte is
// written (endExportYMeshes reports it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QvArray.h"
#include "QvAssert.h"
#include "QvMatrix4f.h"
#include "QvNumberText.h"
#include "QvOutputFile.h"
#include "QvString.h"
#include "QvVector2f.h"
#include "QvVector3f.h"

class QvVRMLExport {
public:
    bool m_useMatrix = false;
    QvMatrix4f m_matrix;
    QvOutputFile m_file;

    QvVRMLExport();

    // false when the file cannot be created.
    bool startExportYMeshes(const QvString& path);
    void writeYMesh(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces, const QvArray<QvVector2f>& uvs,
                    const QvString& textureName, const QvArray<uint32_t>* colours);
    // Puts the file in place; false when the export was not open or any write failed (the
    // earlier file at the path is then left as it was).
    bool endExportYMeshes();

    // The host's live mesh, as the bridge found it, into a new file; false when the file
    // cannot be created or a write fails.
    bool exportYMesh(const QvString& path, const QvString& textureName, bool exportVertexColors);
    void writeCurrentYMesh(const QvString& textureName, bool exportVertexColors);

    static constexpr const char* s_head = "#VRML V2.0 utf8\n\n#Created by Yaldir VRML exporter\n\n\n";

protected:
    // A fixed piece of a line, padded so that it is copied in one fixed-size move. The pieces
    // are built at compile time, where one longer than its text does not compile.
    struct Piece {
        char text[32];
        size_t length;
        constexpr Piece(const char* s) : text{}, length(0)
        {
            for (; s[length]; ++length)
                text[length] = s[length];
        }
        char* put(char* at) const
        {
            std::memcpy(at, text, sizeof text);
            return at + length;
        }
    };

    // How a list of numbers is laid out over lines: the first line's prefix, the next lines'
    // prefix, what ends every line but the last, what ends the last, and what ends a list of
    // one entry.
    struct LineForm {
        Piece first;
        Piece rest;
        Piece between;
        Piece last;
        Piece single;
    };
    static const LineForm s_pointForm;
    static const LineForm s_texPointForm;
    static const LineForm s_colorForm;

    // The face list forms: face k gives its 3 or 4 indices.
    struct IndexForm {
        Piece first;
        Piece rest;
    };
    static const IndexForm s_coordIndexForm;
    static const IndexForm s_texCoordIndexForm;

    void writeShapeHead(const QvString& textureName);
    void writeShapeTail();
    // entry(i, numbers) fills width numbers of entry i, floats or doubles.
    template <class Number, class Entry>
    void writeNumberLines(const LineForm& form, int count, int width, Entry entry);
    // face(k, indices) fills the indices of face k and returns 3 or 4.
    template <class Face>
    void writeIndexLines(const IndexForm& form, int count, Face face);
    // The coordinate list of count points, source(i, p) giving point i as it is; the points
    // are placed by the matrix, when it is in use, a chunk at a time.
    template <class Source>
    void writeCoordinates(int count, Source source);
    template <class Number, class Entry>
    void writeColors(int count, Entry entry);

    // Keeps the faces whose indices lie in the vertex array; false when faces were given and
    // none is kept, so that the mesh writes nothing.
    bool keepFaces(const int* faces, int numFaces, int numVertices);
    // The face index of the kept-th face kept.
    int keptFace(int kept) const { return m_allKept ? kept : m_keptFaces[static_cast<size_t>(kept)]; }
    int cornerCount(const int* faces, int kept) const { return faces[4 * keptFace(kept) + 3] == -1 ? 3 : 4; }
    void writeCoordIndex(const int* faces);

    // The faces kept by keepFaces: all of them, or those listed.
    int m_numKept = 0;
    bool m_allKept = true;
    QvArray<int> m_keptFaces;
};

// The line forms, shared by the array and the live path. Each line is composed in the output's
// buffer.
template <class Number, class Entry>
void QvVRMLExport::writeNumberLines(const LineForm& form, int count, int width, Entry entry)
{
    static constexpr size_t s_lineRoom = 2 * sizeof(Piece::text) + 4 * 65;
    Number numbers[4];
    for (int i = 0; i < count; ++i) {
        entry(i, numbers);
        char* at = m_file.room(s_lineRoom);
        at = (i == 0 ? form.first : form.rest).put(at);
        for (int k = 0; k < width; ++k) {
            if (k)
                *at++ = ' ';
            const size_t n = QvNumberText::formatF(numbers[k], at);
            QV_ASSERT(n != 0, "a coordinate or colour longer than the line room");
            at += n;
        }
        at = (count == 1 ? form.single : (i + 1 == count ? form.last : form.between)).put(at);
        m_file.wrote(at);
    }
}

template <class Face>
void QvVRMLExport::writeIndexLines(const IndexForm& form, int count, Face face)
{
    static constexpr Piece s_between(", -1,\n");
    static constexpr Piece s_last("]\n");
    static constexpr size_t s_lineRoom = 2 * sizeof(Piece::text) + 4 * 13;
    int indices[4];
    for (int k = 0; k < count; ++k) {
        const int n = face(k, indices);
        char* at = m_file.room(s_lineRoom);
        at = (k == 0 ? form.first : form.rest).put(at);
        for (int i = 0; i < n; ++i) {
            if (i) {
                *at++ = ',';
                *at++ = ' ';
            }
            at += QvNumberText::formatD(indices[i], at);
        }
        at = (k + 1 == count ? s_last : s_between).put(at);
        m_file.wrote(at);
    }
}

template <class Source>
void QvVRMLExport::writeCoordinates(int count, Source source)
{
    constexpr int s_chunk = 1024;
    QvVector3f chunk[s_chunk];
    m_file.text("    coord Coordinate { \n");
    // The lines ask for their entries in order, so a chunk is placed as its first is asked for.
    writeNumberLines<float>(s_pointForm, count, 3, [&](int i, float* out) {
        const int at = i % s_chunk;
        if (at == 0) {
            const int n = std::min(s_chunk, count - i);
            for (int k = 0; k < n; ++k)
                source(i + k, chunk[k]);
            if (m_useMatrix)
                m_matrix.transformPoints(chunk, chunk, static_cast<size_t>(n));
        }
        out[0] = chunk[at].x;
        out[1] = chunk[at].y;
        out[2] = chunk[at].z;
    });
    m_file.text("    }\n");
}

template <class Number, class Entry>
void QvVRMLExport::writeColors(int count, Entry entry)
{
    m_file.text("\n    colorPerVertex TRUE \n    color Color {\n      color [\n");
    writeNumberLines<Number>(s_colorForm, count, 3, entry);
    m_file.text("    }\n");
}

// The live mesh as a VRML file, transformed by matrix unless it equals the identity, with the
// texture's file name and, on request, the vertex colours. false when the file cannot be written.
bool exportYMeshToVRML(const char* path, const QvMatrix4f& matrix, const char* textureName, bool exportVertexColors);
