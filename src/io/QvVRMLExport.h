// QvVRMLExport: writes meshes into one VRML 2.0 file, one Shape node per mesh, with an optional
// image texture, texture coordinates and per-vertex colours.
//
// A face with an index outside the vertex array (other than -1 in the fourth place) is left out
// with its texture coordinates; texture coordinates not one per face corner, or colours not one
// per vertex, are written as absent. The file replaces the target only when every byte is
// written (endExportYMeshes reports it).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "QvArray.h"
#include "QvAssert.h"
#include "QvFace4.h"
#include "QvMatrix4f.h"
#include "QvMeshSource.h"
#include "QvNumberText.h"
#include "QvOutputFile.h"
#include "QvString.h"
#include "QvVector2f.h"
#include "QvVector3f.h"
#include "QvWorkerRuns.h"

class QvVRMLExport {
public:
    bool m_useMatrix = false;
    QvMatrix4f m_matrix;
    QvOutputFile m_file;
    // Worker threads that compose the lines, set before startExportYMeshes; 0 for none. The
    // file's bytes are the same whatever the number.
    int m_workers = 0;
    // More workers than this make the export no faster (bench/workers_curve.sh): the writes and the
    // calling thread's share of the runs bound it.
    static constexpr int s_workersThatPay = 4;

    QvVRMLExport();

    // Points placed where they lie as this export places them, by the matrix when it is in use.
    void placePoints(QvVector3f* points, size_t n) const
    {
        if (m_useMatrix)
            m_matrix.transformPoints(points, points, n);
    }

    // false when the file cannot be created.
    bool startExportYMeshes(const QvString& path);
    void writeYMesh(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces, const QvArray<QvVector2f>& uvs,
                    const QvString& textureName, const QvArray<uint32_t>* colours);
    // The same from a source read in pieces, with its colours when useColours. false when the
    // source failed part-way: nothing of the mesh is then left in the file.
    bool writeYMesh(const QvMeshSource& source, const QvString& textureName, bool useColours);
    // Puts the file in place; false when the export was not open or any write failed (the
    // earlier file at the path is then left as it was).
    bool endExportYMeshes();

    // The host's live mesh, as the bridge found it, into a new file; false when the file
    // cannot be created or a write fails.
    bool exportYMesh(const QvString& path, const QvString& textureName, bool exportVertexColors);
    void writeCurrentYMesh(const QvString& textureName, bool exportVertexColors);

    static constexpr const char* s_head = "#VRML V2.0 utf8\n\n#Created by Yaldir VRML exporter\n\n\n";
    // The file's last line, after every shape: a file cut short, between two shapes included,
    // is told by its absence.
    static constexpr const char* s_tail = "\n#End of Yaldir VRML export\n";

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

    // Lines are composed a piece of s_pieceLines at a time, and by the workers, when there are
    // any, a run of s_runLines at a time; each line fits in its list's room.
    static constexpr int s_pieceLines = 1024;
    static constexpr int s_runLines = 8 * s_pieceLines;
    static constexpr size_t s_numberLineRoom = 2 * sizeof(Piece::text) + 4 * 65;
    static constexpr size_t s_indexLineRoom = 2 * sizeof(Piece::text) + 4 * 13;
    // The lines [0, count) of a list, compose(first, end, at) composing lines [first, end) at at
    // and returning their end; first is a multiple of s_pieceLines. With anyThread the workers
    // may compose them, in runs, each run on its own; otherwise the calling thread does, in order.
    template <class Compose>
    void writeLines(int count, size_t lineRoom, bool anyThread, Compose compose);
    // Line i of a list of count entries, at at; returns its end.
    static char* numberLine(const LineForm& form, int count, int i, int width, const float* numbers, char* at);
    static char* indexLine(const IndexForm& form, int count, int k, int n, const int* indices, char* at);
    // The n indices of a line, at at; returns their end.
    static char* indexText(int n, const int* indices, char* at);

    // fill(first, n, numbers) fills width floats of each of the n entries from first on; pieces
    // are asked for in order, or, with anyThread, in any order from any thread.
    template <class Fill>
    void writeNumberLines(const LineForm& form, int count, int width, Fill fill, bool anyThread = false);
    // entry(i, numbers) fills width doubles of entry i; entries are asked for in order.
    template <class Entry>
    void writeDoubleLines(const LineForm& form, int count, int width, Entry entry);
    // face(k, indices) fills the indices of face k and returns 3 or 4.
    template <class Face>
    void writeIndexLines(const IndexForm& form, int count, Face face, bool anyThread = false);
    // The coordinate list of count points, source(first, n, points) giving the n points from
    // first on as they are; the points are placed by the matrix, when it is in use, a chunk of
    // s_pieceLines at a time.
    template <class Source>
    void writeCoordinates(int count, Source source, bool anyThread = false);
    // The colour list around what lines() writes.
    template <class Lines>
    void writeColors(Lines lines);

    // Keeps the faces whose indices lie in the vertex array; false when faces were given and
    // none is kept, so that the mesh writes nothing.
    bool keepFaces(const int* faces, int numFaces, int numVertices);
    // The face index of the kept-th face kept.
    int keptFace(int kept) const { return m_allKept ? kept : m_keptFaces[static_cast<size_t>(kept)]; }
    int cornerCount(const int* faces, int kept) const { return QvFace4::corners(faces + 4 * keptFace(kept)); }

    // A source's faces are taken in chunks of s_chunkFaces. The coordIndex list is written in
    // runs of whole chunks, each line but the first led by the end of the one before, so that a
    // run needs to know only whether a kept face comes before it; it finds how many faces
    // before each chunk are kept and how many corners they have, so that any run of the later
    // lists finds its first face from its chunk on.
    static constexpr int s_chunkFaces = 1024;
    void writeCoordIndex(const QvMeshSource& source, int numFaces, int numVertices);
    // A mesh's texture coordinates, one per kept corner, with their index list; its colours, one
    // per vertex. Both after writeCoordIndex, whose counts they use.
    void writeTexCoords(const QvMeshSource& source, int numFaces, int numVertices);
    void writeColours(const QvMeshSource& source, int numVertices);
    // The chunk holding the kept face or corner entry at, from its list of counts before.
    static size_t chunkOf(const std::vector<int>& before, int at);
    // visit(kept, entry, face, uv4) for the kept faces in file order from the first of chunk
    // on: kept is the face's place among the kept ones, entry its first corner's, uv4 its
    // texture coordinates with withUVs (else null); visit returns false to stop. A failed read
    // stops the walk and marks the mesh failed.
    template <class Visit>
    void visitKept(const QvMeshSource& source, int numFaces, int numVertices, size_t chunk, bool withUVs,
                   Visit visit) const;
    // A face list over the kept faces of a source: indices(entry, face, n, out) gives the n
    // indices of a face whose first corner entry is entry.
    template <class Indices>
    void writeIndexList(const IndexForm& form, const QvMeshSource& source, int numFaces, int numVertices,
                        Indices indices);
    // A source's read failed: the mesh is taken back once its lists are written.
    bool failed(bool ok) const
    {
        if (!ok)
            m_readFailed.store(true, std::memory_order_relaxed);
        return !ok;
    }

    // The faces kept by keepFaces: all of them, or those listed.
    int m_numKept = 0;
    bool m_allKept = true;
    QvArray<int> m_keptFaces;
    std::vector<int> m_keptBefore;
    std::vector<int> m_cornersBefore;
    mutable std::atomic<bool> m_readFailed = false;
    // Last, so that the workers stop before anything they read goes.
    std::unique_ptr<QvWorkerRuns> m_runs;
};

// The line forms, shared by the array and the live path.
template <class Compose>
void QvVRMLExport::writeLines(int count, size_t lineRoom, bool anyThread, Compose compose)
{
    if (!m_runs || !anyThread || count <= s_pieceLines) {
        for (int first = 0; first < count; first += s_pieceLines) {
            const int end = std::min(count, first + s_pieceLines);
            m_file.wrote(compose(first, end, m_file.room(static_cast<size_t>(end - first) * lineRoom)));
        }
        return;
    }
    for (int first = 0; first < count; first += s_runLines) {
        const int end = std::min(count, first + s_runLines);
        QvWorkerRuns::Run& run = m_runs->next();
        run.compose = [&compose, first, end](QvWorkerRuns::Run& r, int) {
            char* const start = r.text.get();
            r.used = static_cast<size_t>(compose(first, end, start) - start);
        };
        m_runs->give(run);
    }
    // compose is gone on return, and what follows the list is written directly.
    m_runs->drain();
}

inline char* QvVRMLExport::numberLine(const LineForm& form, int count, int i, int width, const float* numbers, char* at)
{
    at = (i == 0 ? form.first : form.rest).put(at);
    for (int k = 0; k < width; ++k) {
        if (k)
            *at++ = ' ';
        at += QvNumberText::formatF(numbers[k], at);
    }
    return (count == 1 ? form.single : (i + 1 == count ? form.last : form.between)).put(at);
}

inline char* QvVRMLExport::indexText(int n, const int* indices, char* at)
{
    for (int i = 0; i < n; ++i) {
        if (i) {
            *at++ = ',';
            *at++ = ' ';
        }
        at += QvNumberText::formatD(indices[i], at);
    }
    return at;
}

inline char* QvVRMLExport::indexLine(const IndexForm& form, int count, int k, int n, const int* indices, char* at)
{
    static constexpr Piece s_between(", -1,\n");
    static constexpr Piece s_last("]\n");
    at = indexText(n, indices, (k == 0 ? form.first : form.rest).put(at));
    return (k + 1 == count ? s_last : s_between).put(at);
}

template <class Fill>
void QvVRMLExport::writeNumberLines(const LineForm& form, int count, int width, Fill fill, bool anyThread)
{
    // A float's "%f" always fits its room.
    writeLines(count, s_numberLineRoom, anyThread, [&](int first, int end, char* at) {
        float numbers[4 * s_pieceLines];
        for (int i = first; i < end; i += s_pieceLines) {
            const int n = std::min(s_pieceLines, end - i);
            fill(i, n, numbers);
            for (int k = 0; k < n; ++k)
                at = numberLine(form, count, i + k, width, numbers + width * k, at);
        }
        return at;
    });
}

template <class Entry>
void QvVRMLExport::writeDoubleLines(const LineForm& form, int count, int width, Entry entry)
{
    double numbers[4];
    for (int i = 0; i < count; ++i) {
        entry(i, numbers);
        char* at = m_file.room(s_numberLineRoom);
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
void QvVRMLExport::writeIndexLines(const IndexForm& form, int count, Face face, bool anyThread)
{
    writeLines(count, s_indexLineRoom, anyThread, [&](int first, int end, char* at) {
        int indices[4];
        for (int k = first; k < end; ++k) {
            const int n = face(k, indices);
            at = indexLine(form, count, k, n, indices, at);
        }
        return at;
    });
}

template <class Source>
void QvVRMLExport::writeCoordinates(int count, Source source, bool anyThread)
{
    m_file.text("    coord Coordinate { \n");
    // Each piece of lines is placed whole before its lines are composed.
    writeLines(count, s_numberLineRoom, anyThread, [&](int first, int end, char* at) {
        QvVector3f chunk[s_pieceLines];
        for (int i = first; i < end; i += s_pieceLines) {
            const int n = std::min(s_pieceLines, end - i);
            source(i, n, chunk);
            placePoints(chunk, static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                const float xyz[3] = {chunk[k].x, chunk[k].y, chunk[k].z};
                at = numberLine(s_pointForm, count, i + k, 3, xyz, at);
            }
        }
        return at;
    });
    m_file.text("    }\n");
}

template <class Lines>
void QvVRMLExport::writeColors(Lines lines)
{
    m_file.text("\n    colorPerVertex TRUE \n    color Color {\n      color [\n");
    lines();
    m_file.text("    }\n");
}

// The live mesh as a VRML file, transformed by matrix unless it equals the identity, with the
// texture's file name and, on request, the vertex colours. false when the file cannot be written.
bool exportYMeshToVRML(const char* path, const QvMatrix4f& matrix, const char* textureName, bool exportVertexColors);
