// QvVRMLExport: the VRML line forms and the array path.
#include "QvVRMLExport.h"

#include "QvFace4.h"
#include "QvOrvIO.h"
#include "QvTexCoord.h"

#include <algorithm>
#include <memory>
#include <vector>

// Writes meshes as VRML shapes: starting opens the file and writes the head, each mesh adds one
// Shape, and ending writes the tail and commits. Within a mesh the points come first, then the
// face list, whose single pass also counts the kept faces and corners of each chunk. Those running
// totals let the texture passes begin at any line, so workers can compose separate runs. A failed
// read takes the file back to where the mesh began.
constinit const QvVRMLExport::LineForm QvVRMLExport::s_pointForm = {"      point [ ", "         ", ",\n", "]\n",
                                                                    " ]\n"};
constinit const QvVRMLExport::LineForm QvVRMLExport::s_texPointForm = {"      point [ ", "         ", ",\n", "]\n",
                                                                       "]\n"};
constinit const QvVRMLExport::LineForm QvVRMLExport::s_colorForm = {"        ", "        ", ", \n", "] \n", "] \n"};
constinit const QvVRMLExport::IndexForm QvVRMLExport::s_coordIndexForm = {"    coordIndex [ ", "      "};
constinit const QvVRMLExport::IndexForm QvVRMLExport::s_texCoordIndexForm = {"      texCoordIndex [ ", "        "};

// m_keptFaces stays empty while m_allKept is true, so it must be read together with that flag.
// With faces 0 to 3 and only 2 refused, it becomes 0, 1, 3 and m_numKept is 3. False means that
// faces were given and none was kept.
bool QvVRMLExport::keepFaces(const int* faces, int numFaces, int numVertices)
{
    // Mostly every face is kept: the list is built only from the first face left out on.
    m_keptFaces.clear();
    m_numKept = 0;
    m_allKept = true;
    for (int k = 0; k < numFaces; ++k) {
        if (QvFace4::valid(faces + 4 * k, numVertices)) {
            if (!m_allKept)
                m_keptFaces.push_back(k);
            ++m_numKept;
        } else if (m_allKept) {
            m_allKept = false;
            // At least this one face is left out, so numFaces - 1 entries are enough.
            m_keptFaces.reserve(static_cast<size_t>(numFaces - 1));
            // Catches up on the faces before k, which were all kept but not listed.
            for (int i = 0; i < k; ++i)
                m_keptFaces.push_back(i);
        }
    }
    return numFaces == 0 || m_numKept > 0;
}

QvVRMLExport::QvVRMLExport()
{
    m_matrix.setIdentity();
}

bool QvVRMLExport::startExportYMeshes(const QvString& path)
{
    // With workers asked for, the file is written behind the composing too.
    m_file.setWriteBehind(m_workers > 0);
    if (!m_file.open(path))
        return false;
    if (m_workers > 0)
        m_runs = QvWorkerRuns::writingTo(m_file, m_workers, s_runLines * s_numberLineRoom);
    m_file.text(s_head);
    return true;
}

// The workers' runs are finished before the tail is written, so that their lines come ahead of it.
// False when no file is open, when a run failed or when the commit fails.
bool QvVRMLExport::endExportYMeshes()
{
    if (!m_file.isOpen())
        return false;
    if (m_runs) {
        const bool whole = m_runs->finish();
        m_runs.reset();
        // A run that could not be composed leaves the file short of its lines.
        if (!whole) {
            m_file.abandon();
            return false;
        }
    }
    m_keptFaces.clear();
    m_numKept = 0;
    m_file.text(s_tail);
    return m_file.commit();
}

// Leaves the Shape and its IndexedFaceSet open; writeShapeTail closes both. An empty texture name
// leaves the appearance out.
void QvVRMLExport::writeShapeHead(const QvString& textureName)
{
    m_file.text("\nShape { \n");
    if (!textureName.empty()) {
        m_file.text("\n  appearance Appearance { \n    texture ImageTexture { \n      url \"");
        // Escaped so that the url stays one string whatever the name holds.
        for (const char* c = textureName.c_str(); *c; ++c) {
            if (*c == '"' || *c == '\\')
                m_file.text("\\", 1);
            m_file.text(c, 1);
        }
        m_file.text("\" \n      repeatS TRUE \n      repeatT TRUE \n    } \n  } \n");
    }
    m_file.text("\n  geometry IndexedFaceSet { \n");
}

void QvVRMLExport::writeShapeTail()
{
    m_file.text("  } \n} \n");
}

// Wraps the arrays as a source so that both kinds of input take the same path. The wrapper lasts
// only for this call.
void QvVRMLExport::writeYMesh(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces,
                              const QvArray<QvVector2f>& uvs, const QvString& textureName,
                              const QvArray<uint32_t>* colours)
{
    writeYMesh(QvMeshSource::Held(vertices, faces, uvs, colours), textureName, colours != nullptr);
}

// Finds the chunk that holds item number at, given running totals that start with 0. With totals
// 0, 5, 5, 9, item 4 is in chunk 0 and item 5 in chunk 2, the empty chunk 1 being passed over. at
// must not be negative.
size_t QvVRMLExport::chunkOf(const std::vector<int>& before, int at)
{
    return static_cast<size_t>(std::upper_bound(before.begin(), before.end(), at) - before.begin()) - 1;
}

// Walks the kept faces from the start of chunk until visit returns false, passing each one's
// number among the kept faces and the number of its first corner. Buffers and counters are local,
// so several runs can walk at once.
template <class Visit>
void QvVRMLExport::visitKept(const QvMeshSource& source, int numFaces, int numVertices, size_t chunk, bool withUVs,
                             Visit visit) const
{
    int kept = m_keptBefore[chunk];
    int entry = m_cornersBefore[chunk];
    const auto faces = std::make_unique_for_overwrite<int[]>(4 * s_chunkFaces);
    const auto uvs = std::make_unique_for_overwrite<QvVector2f[]>(withUVs ? 4 * s_chunkFaces : 0);
    for (int raw = static_cast<int>(chunk) * s_chunkFaces; raw < numFaces; raw += s_chunkFaces) {
        const int n = std::min(s_chunkFaces, numFaces - raw);
        // The last chunk may be short, hence n. A failed read ends the walk early, leaving the
        // caller's run with fewer lines.
        if (failed(source.readAt(QvMeshSource::Array::faces, raw, n, faces.get()) &&
                   (!withUVs || source.readAt(QvMeshSource::Array::uvs, raw, n, uvs.get()))))
            return;
        for (int i = 0; i < n; ++i) {
            const int* f = faces.get() + 4 * i;
            // Must be the same test as in writeCoordIndex, whose totals give the starting numbers.
            if (!QvFace4::valid(f, numVertices))
                continue;
            if (!visit(kept, entry, f, withUVs ? uvs.get() + 4 * i : nullptr))
                return;
            ++kept;
            entry += QvFace4::corners(f);
        }
    }
}

// Needs the totals and m_numKept that writeCoordIndex leaves behind. Each run starts at the chunk
// holding its first face and composes lines from there.
template <class Indices>
void QvVRMLExport::writeIndexList(const IndexForm& form, const QvMeshSource& source, int numFaces, int numVertices,
                                  Indices indices)
{
    const int count = m_numKept;
    writeLines(count, s_indexLineRoom, true, [&](int first, int end, char* at) {
        visitKept(source, numFaces, numVertices, chunkOf(m_keptBefore, first), false,
                  [&](int k, int entry, const int* f, const QvVector2f*) {
                      // The chunk usually starts before the run's first face; the faces in between
                      // are passed without a line.
                      if (k < first)
                          return true;
                      const int n = QvFace4::corners(f);
                      int out[4];
                      indices(entry, f, n, out);
                      at = indexLine(form, count, k, n, out, at);
                      return k + 1 < end;
                  });
        return at;
    });
}

// Composes the lines and counts the kept faces in the same pass. Whether another kept face follows
// is not known while a line is composed, so the separator is put in front of each face rather than
// after it.
void QvVRMLExport::writeCoordIndex(const QvMeshSource& source, int numFaces, int numVertices)
{
    static constexpr Piece s_led(", -1,\n      ");
    static_assert(sizeof(", -1,\n") - 1 + sizeof("      ") - 1 == 12);
    const size_t chunks = static_cast<size_t>((numFaces + s_chunkFaces - 1) / s_chunkFaces);
    // Entry c + 1 receives chunk c's own count; entry 0 stays 0 so that the sums start there.
    m_keptBefore.assign(chunks + 1, 0);
    m_cornersBefore.assign(chunks + 1, 0);
    // The lines of the kept faces among the chunks [first, end), at at; opened tells whether a
    // kept face comes before them. Each chunk's own counts go after it, to be summed up.
    const auto compose = [&](size_t first, size_t end, char* at, bool opened) {
        const auto faces = std::make_unique_for_overwrite<int[]>(4 * s_chunkFaces);
        for (size_t c = first; c < end; ++c) {
            const int raw = static_cast<int>(c) * s_chunkFaces;
            const int n = std::min(s_chunkFaces, numFaces - raw);
            if (failed(source.readAt(QvMeshSource::Array::faces, raw, n, faces.get())))
                return at;
            int kept = 0;
            int corners = 0;
            for (int i = 0; i < n; ++i) {
                const int* f = faces.get() + 4 * i;
                if (!QvFace4::valid(f, numVertices))
                    continue;
                const int cornersOf = QvFace4::corners(f);
                at = indexText(cornersOf, f, (opened ? s_led : s_coordIndexForm.first).put(at));
                opened = true;
                ++kept;
                corners += cornersOf;
            }
            // Each chunk belongs to one run, so no two workers write the same entry.
            m_keptBefore[c + 1] = kept;
            m_cornersBefore[c + 1] = corners;
        }
        return at;
    };
    bool opened = false;
    // s_runLines must be at least s_chunkFaces, or this step would be 0 and the loop below would
    // not advance.
    constexpr size_t s_runChunks = s_runLines / s_chunkFaces;
    if (m_runs && chunks > 1) {
        for (size_t first = 0; first < chunks; first += s_runChunks) {
            QvWorkerRuns::Run& run = m_runs->next();
            // A worker cannot know whether an earlier run kept a face, so each run is composed as
            // if one had. compose and opened are captured by reference, so drain() has to come
            // before they go out of scope.
            run.compose = [&compose, first, end = std::min(chunks, first + s_runChunks)](QvWorkerRuns::Run& r, int) {
                r.used = static_cast<size_t>(compose(first, end, r.text.get(), true) - r.text.get());
            };
            // The first kept face's line has the list's first prefix instead.
            run.before = [this, &opened](QvWorkerRuns::Run& r) {
                if (opened || r.used == 0)
                    return;
                m_file.text(s_coordIndexForm.first.text, s_coordIndexForm.first.length);
                // Leaves out the separator already composed at the start of the run, as the list's
                // opening has just been written in its place. Runs without a kept face do not
                // reach this and leave it to the next.
                r.skip = s_led.length;
                opened = true;
            };
            m_runs->give(run);
        }
        m_runs->drain();
    } else {
        for (size_t c = 0; c < chunks; ++c) {
            char* const room = m_file.room(s_chunkFaces * s_indexLineRoom);
            char* const end = compose(c, c + 1, room, opened);
            opened = opened || end != room;
            m_file.wrote(end);
        }
    }
    if (opened)
        m_file.text("]\n");
    // Turns the counts into running totals, after every run has filled in its own: 0, 3, 0, 4
    // becomes 0, 3, 3, 7.
    for (size_t c = 0; c < chunks; ++c) {
        m_keptBefore[c + 1] += m_keptBefore[c];
        m_cornersBefore[c + 1] += m_cornersBefore[c];
    }
    m_numKept = m_keptBefore[chunks];
}

// False only when a read failed; without an open file it returns true and writes nothing. Either
// way of giving up rewinds to start, so meshes written before stay in the file.
bool QvVRMLExport::writeYMesh(const QvMeshSource& source, const QvString& textureName, bool useColours)
{
    using Array = QvMeshSource::Array;
    if (!m_file.isOpen())
        return true;
    const int numVertices = source.count(Array::points);
    const int numFaces = source.count(Array::faces);
    m_readFailed = false;
    const uint64_t start = m_file.position();

    writeShapeHead(textureName);
    // Every run of lines below is composed from where it starts alone, so the workers may
    // compose any of them.
    if (numVertices > 0)
        writeCoordinates(
            numVertices,
            [&](int first, int n, QvVector3f* points) {
                // Zeros give the remaining lines defined values to compose; the mesh is taken back
                // at the end anyway.
                if (failed(source.readAt(Array::points, first, n, points)))
                    std::fill(points, points + n, QvVector3f(0.0f, 0.0f, 0.0f));
            },
            true);
    m_numKept = 0;
    if (numFaces > 0)
        writeCoordIndex(source, numFaces, numVertices);
    const int kept = m_numKept;
    // Faces given and none kept: the mesh writes nothing.
    if (numFaces > 0 && kept == 0 && !m_readFailed.load(std::memory_order_relaxed)) {
        // The points are already written by now, since the face pass is what tells that none is
        // kept.
        m_file.rewind(start);
        return true;
    }

    // One UV4 entry per face is required, counted over all faces, those left out included;
    // otherwise the mesh goes without texture coordinates.
    if (kept > 0 && source.count(Array::uvs) == numFaces)
        writeTexCoords(source, numFaces, numVertices);
    if (useColours && numVertices > 0 && source.count(Array::colours) == numVertices)
        writeColours(source, numVertices);
    writeShapeTail();
    if (!m_readFailed.load(std::memory_order_relaxed))
        return true;
    m_file.rewind(start);
    return false;
}

// Every corner of a kept face gets its own point, so the index list is just a running number: a
// triangle followed by a quad gives 0 1 2 and then 3 4 5 6.
void QvVRMLExport::writeTexCoords(const QvMeshSource& source, int numFaces, int numVertices)
{
    const int written = m_cornersBefore.back();
    m_file.text("\n    texCoord TextureCoordinate { \n");
    // Flipped in float.
    writeLines(written, s_numberLineRoom, true, [&](int first, int end, char* at) {
        visitKept(source, numFaces, numVertices, chunkOf(m_cornersBefore, first), true,
                  [&](int, int entry, const int* f, const QvVector2f* uv4) {
                      const int n = QvFace4::corners(f);
                      // A run may start or end inside a face. With first = 5 and a quad whose
                      // corners are 3 to 6, c starts at 2 and the run begins with corner 5.
                      for (int c = std::max(0, first - entry); c < n && entry + c < end; ++c) {
                          const QvVector2f uv = QvTexCoord::exported(uv4[c]);
                          const float flipped[2] = {uv.x, uv.y};
                          at = numberLine(s_texPointForm, written, entry + c, 2, flipped, at);
                      }
                      return entry + n < end;
                  });
        return at;
    });
    m_file.text("    } \n\n");
    writeIndexList(s_texCoordIndexForm, source, numFaces, numVertices, [](int entry, const int*, int n, int* out) {
        for (int i = 0; i < n; ++i)
            out[i] = entry + i;
    });
}

void QvVRMLExport::writeColours(const QvMeshSource& source, int numVertices)
{
    using Array = QvMeshSource::Array;
    writeColors([&] {
        writeNumberLines(
            s_colorForm, numVertices, 3,
            [&](int first, int n, float* out) {
                // A buffer on the stack for each call, so workers do not share it; n must not
                // exceed s_pieceLines.
                uint32_t words[s_pieceLines];
                if (failed(source.readAt(Array::colours, first, n, words)))
                    std::fill(words, words + n, 0u);
                for (int i = 0; i < n; ++i, out += 3) {
                    const QvVector3f color = QvOrvIO::colorOfMRGB(words[i]);
                    out[0] = color.x;
                    out[1] = color.y;
                    out[2] = color.z;
                }
            },
            true);
    });
}
