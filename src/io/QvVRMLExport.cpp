// QvVRMLExport: the VRML line forms and the array path.
#include "QvVRMLExport.h"

#include "QvFace4.h"
#include "QvOrvIO.h"
#include "QvTexCoord.h"

#include <vector>

constinit const QvVRMLExport::LineForm QvVRMLExport::s_pointForm = {"      point [ ", "         ", ",\n", "]\n",
                                                                    " ]\n"};
constinit const QvVRMLExport::LineForm QvVRMLExport::s_texPointForm = {"      point [ ", "         ", ",\n", "]\n",
                                                                       "]\n"};
constinit const QvVRMLExport::LineForm QvVRMLExport::s_colorForm = {"        ", "        ", ", \n", "] \n", "] \n"};
constinit const QvVRMLExport::IndexForm QvVRMLExport::s_coordIndexForm = {"    coordIndex [ ", "      "};
constinit const QvVRMLExport::IndexForm QvVRMLExport::s_texCoordIndexForm = {"      texCoordIndex [ ", "        "};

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
            m_keptFaces.reserve(static_cast<size_t>(numFaces - 1));
            for (int i = 0; i < k; ++i)
                m_keptFaces.push_back(i);
        }
    }
    return numFaces == 0 || m_numKept > 0;
}

void QvVRMLExport::writeCoordIndex(const int* faces)
{
    writeIndexLines(
        s_coordIndexForm, m_numKept,
        [&](int k, int* out) {
            const int* f = faces + 4 * keptFace(k);
            for (int i = 0; i < 4; ++i)
                out[i] = f[i];
            return cornerCount(faces, k);
        },
        true);
}

QvVRMLExport::QvVRMLExport()
{
    m_matrix.setIdentity();
}

bool QvVRMLExport::startExportYMeshes(const QvString& path)
{
    // With workers asked for, the file is written behind the composing too.
    m_file.setWriteBehind(m_workers > 1);
    if (!m_file.open(path))
        return false;
    if (m_workers > 1)
        m_runs = QvWorkerRuns::writingTo(m_file, m_workers, s_runLines * s_numberLineRoom);
    m_file.text(s_head);
    return true;
}

bool QvVRMLExport::endExportYMeshes()
{
    if (!m_file.isOpen())
        return false;
    if (m_runs) {
        m_runs->finish();
        m_runs.reset();
    }
    m_keptFaces.clear();
    m_numKept = 0;
    return m_file.commit();
}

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

void QvVRMLExport::writeYMesh(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces,
                              const QvArray<QvVector2f>& uvs, const QvString& textureName,
                              const QvArray<uint32_t>* colours)
{
    if (!m_file.isOpen())
        return;
    const int numVertices = static_cast<int>(vertices.size());
    if (!keepFaces(faces.data(), static_cast<int>(faces.size() / 4), numVertices))
        return;
    const int kept = m_numKept;

    writeShapeHead(textureName);
    // Every entry below is found from its index alone, so the workers may compose any of them.
    if (numVertices > 0)
        writeCoordinates(
            numVertices, [&](int i, QvVector3f& p) { p = vertices[i]; }, true);
    if (kept > 0)
        writeCoordIndex(faces.data());

    if (kept > 0 && !uvs.empty() && uvs.size() == faces.size()) {
        // Entries run face by face over the corners that have a vertex: where each piece of
        // entries and of faces starts.
        struct Start {
            int face;
            int corner;
        };
        std::vector<Start> entryStarts;
        std::vector<int> faceStarts;
        int written = 0;
        for (int k = 0; k < kept; ++k) {
            if (k % s_pieceLines == 0)
                faceStarts.push_back(written);
            const int n = cornerCount(faces.data(), k);
            for (int c = 0; c < n; ++c)
                if ((written + c) % s_pieceLines == 0)
                    entryStarts.push_back({k, c});
            written += n;
        }
        m_file.text("\n    texCoord TextureCoordinate { \n");
        // Flipped in float.
        writeLines(written, s_numberLineRoom, true, [&](int first, int end, char* at) {
            const Start start = entryStarts[static_cast<size_t>(first / s_pieceLines)];
            int face = start.face;
            int corner = start.corner;
            for (int i = first; i < end; ++i) {
                const QvVector2f uv = QvTexCoord::exported(uvs[4 * keptFace(face) + corner]);
                const float flipped[2] = {uv.x, uv.y};
                at = numberLine(s_texPointForm, written, i, 2, flipped, at);
                if (++corner == cornerCount(faces.data(), face)) {
                    corner = 0;
                    ++face;
                }
            }
            return at;
        });
        m_file.text("    } \n\n");
        writeLines(kept, s_indexLineRoom, true, [&](int first, int end, char* at) {
            int next = faceStarts[static_cast<size_t>(first / s_pieceLines)];
            for (int k = first; k < end; ++k) {
                const int n = cornerCount(faces.data(), k);
                int indices[4];
                for (int i = 0; i < n; ++i)
                    indices[i] = next++;
                at = indexLine(s_texCoordIndexForm, kept, k, n, indices, at);
            }
            return at;
        });
    }

    if (colours && !colours->empty() && static_cast<int>(colours->size()) == numVertices)
        writeColors<float>(
            numVertices,
            [&](int i, float* out) {
                QvVector3f color;
                QvOrvIO::convertOneMRGBToColor3f(color, *colours, i);
                out[0] = color.x;
                out[1] = color.y;
                out[2] = color.z;
            },
            true);
    writeShapeTail();
}
