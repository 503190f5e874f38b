// QvOrvSource: a mesh file streamed into the 3MF and VRML exports writes the file that its arrays
// read whole write, byte for byte, with the same log lines and the same verdict on the file:
// pieces of every kind, the last block of each kind winning, arrays that do not match, faces left
// out, broken files; with and without workers.
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "LogCapture.h"
#include "OrvFileBuilder.h"
#include "Qv3MFExport.h"
#include "QvOrvIO.h"
#include "QvOrvSource.h"
#include "QvVRMLExport.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

using Face = std::array<int32_t, 4>;

// A grid of n x n quads with coordinates that use the whole float mantissa, then a triangle, a
// face outside the vertices and triangles that name one vertex twice.
struct Grid {
    std::vector<QvVector3f> points;
    std::vector<Face> faces;
    std::vector<QvVector2f> uvs;
    std::vector<uint32_t> colours;
};

Grid grid(int n)
{
    Grid g;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            g.points.push_back(QvVector3f(static_cast<float>(i) * 0.1371f + 1e-3f / (1 + j),
                                          std::sin(static_cast<float>(i + 3 * j)) * 3.3333f,
                                          static_cast<float>(j) * -0.7071f));
            g.colours.push_back(0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8 & 0xFFFFFFu));
        }
    const auto face = [&](int a, int b, int c, int d) {
        g.faces.push_back({a, b, c, d});
        for (int k = 0; k < 4; ++k)
            g.uvs.push_back(QvVector2f(static_cast<float>(g.faces.size()) / 7919.0f, 0.3f * static_cast<float>(k)));
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            face(a, a + 1, a + n + 2, a + n + 1);
        }
    face(0, 1, n + 1, -1);
    face(0, 1, static_cast<int>(g.points.size()), -1);
    face(0, 1, n + 2, n + 2);
    face(3, 3, 4, -1);
    return g;
}

template <class T>
std::vector<T> head(const std::vector<T>& v, size_t n)
{
    return std::vector<T>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
}

// What one way of reading gave: the package or VRML file, the log lines of the reading, the
// verdict.
struct Written {
    std::string package;
    std::vector<std::string> log;
    bool fileRead;
};

enum class Way { whole, streamed };

// The file at path, then a small second mesh, into one 3MF package or VRML file.
template <class Writer>
Written write(Way way, const std::string& path, const std::string& out, int workers, bool colours,
              const std::string& texture, const Grid& second)
{
    constexpr bool vrml = std::is_same_v<Writer, QvVRMLExport>;
    Written w{};
    Writer writer;
    writer.m_workers = workers;
    writer.m_useMatrix = true;
    writer.m_matrix.setScale(QvVector3f(2.5f, 2.5f, 2.5f), QvVector3f(1, 2, 3));
    EXPECT_TRUE(writer.startExportYMeshes(out.c_str()));
    // Until the package is written: the 3MF writer reads the arrays then.
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
    QvArray<QvVector2f> uvs;
    QvArray<uint32_t> mrgb;
    {
        LogCapture log;
        if (way == Way::whole) {
            w.fileRead = QvOrvIO().readVtxFace4UV4AndMRGBBlocs(path.c_str(), vertices, faces, uvs, mrgb);
            w.log = log.lines();
            // The VRML export leaves out a file without faces.
            if constexpr (vrml) {
                if (!faces.empty())
                    writer.writeYMesh(vertices, faces, uvs, texture.c_str(), colours ? &mrgb : nullptr);
            } else {
                writer.writeYMesh(vertices, faces, &uvs, colours ? &mrgb : nullptr, "mesh", texture.c_str());
            }
        } else {
            QvOrvSource source;
            w.fileRead = source.open(path.c_str());
            w.log = log.lines();
            if constexpr (vrml) {
                if (w.fileRead && source.count(QvMeshSource::Array::faces) > 0) {
                    EXPECT_TRUE(writer.writeYMesh(source, texture.c_str(), colours));
                }
            } else if (w.fileRead) {
                const auto open = [path](const std::function<void(QvMeshSource&)>& use) {
                    QvOrvSource again;
                    if (!again.open(path.c_str()))
                        return false;
                    use(again);
                    return true;
                };
                writer.addMesh(open, false, colours, "mesh", texture.c_str());
            }
        }
    }
    QvArray<QvVector3f> secondVertices(second.points.begin(), second.points.end());
    QvArray<int> secondFaces;
    for (const Face& f : second.faces)
        secondFaces.insert(secondFaces.end(), f.begin(), f.end());
    QvArray<uint32_t> secondColours(second.colours.begin(), second.colours.end());
    const QvArray<QvVector2f> noUVs;
    if constexpr (vrml)
        writer.writeYMesh(secondVertices, secondFaces, noUVs, "", &secondColours);
    else
        writer.writeYMesh(secondVertices, secondFaces, nullptr, &secondColours, "second", "");
    EXPECT_TRUE(writer.endExportYMeshes());
    w.package = TempDir::read(out);
    return w;
}

} // namespace

TEST(QvOrvSource, StreamedFilesWriteThePackagesAndVRMLFilesOfTheirArraysReadWhole)
{
    TempDir dir;
    // Past one piece of every kind: 40,401 vertices and colours, 40,004 faces.
    const Grid g = grid(200);
    const Grid small = grid(3);
    const std::string png = dir.write("t.png", TestImages::text(TestImages::png(TestImages::picture(
                                                   2, 2, [](int x, int y) { return 0x336699u * (1 + x + y); }))));
    const auto sound = [&] { return OrvFileBuilder().points(g.points).face4(g.faces).uv4(g.uvs).mrgb(g.colours); };
    const std::vector<std::pair<const char*, std::function<OrvFileBuilder()>>> files = {
        {"every block", [&] { return sound().end(); }},
        {"the last block of each kind wins, other blocks stepped over",
         [&] {
             return OrvFileBuilder()
                 .mrgb(head(g.colours, 7))
                 .face4(head(g.faces, 9))
                 .points(head(g.points, 20))
                 .mask({1, 2, 3})
                 .block(777, 2, {1, 2, 3, 4})
                 .uv4(head(g.uvs, 36))
                 .face4(g.faces)
                 .mrgb(g.colours)
                 .points(g.points)
                 .uv4(g.uvs)
                 .end();
         }},
        {"a later empty Face4 block", [&] { return sound().face4({}).end(); }},
        {"texture coordinates and colours that do not match",
         [&] {
             return OrvFileBuilder()
                 .points(g.points)
                 .face4(g.faces)
                 .uv4(head(g.uvs, 40))
                 .mrgb(head(g.colours, 9))
                 .end();
         }},
        {"no faces", [&] { return OrvFileBuilder().points(g.points).mrgb(g.colours).end(); }},
        {"no end block", [&] { return sound(); }},
        {"cut short in the colours", [&] { return sound().end().dropLast(100); }},
        {"a Face4 block of the wrong size",
         [&] {
             return OrvFileBuilder()
                 .points(g.points)
                 .header(OrvFileBuilder::kFace4, 16 + 16 * 3, 2)
                 .raw(std::string(48, '\0'))
                 .end();
         }},
    };
    for (const auto& [what, make] : files) {
        const std::string path = dir.file("mesh.orv");
        ASSERT_TRUE(make().writeTo(path));
        for (const std::string& texture : {std::string(), png})
            for (int workers : {0, 3}) {
                SCOPED_TRACE(std::string(what) + (texture.empty() ? ", coloured" : ", textured") + ", workers " +
                             std::to_string(workers));
                const Written whole =
                    write<Qv3MFExport>(Way::whole, path, dir.file("whole.3mf"), workers, true, texture, small);
                const Written streamed =
                    write<Qv3MFExport>(Way::streamed, path, dir.file("streamed.3mf"), workers, true, texture, small);
                EXPECT_EQ(streamed.fileRead, whole.fileRead);
                EXPECT_EQ(streamed.log, whole.log);
                EXPECT_TRUE(streamed.package == whole.package);
                const Written wholeVRML =
                    write<QvVRMLExport>(Way::whole, path, dir.file("whole.wrl"), workers, true, texture, small);
                const Written streamedVRML =
                    write<QvVRMLExport>(Way::streamed, path, dir.file("streamed.wrl"), workers, true, texture, small);
                EXPECT_EQ(streamedVRML.log, wholeVRML.log);
                EXPECT_TRUE(streamedVRML.package == wholeVRML.package);
            }
    }
}

TEST(QvOrvSource, ColoursOnlyWhenAskedForAndTheCountsOfTheLastBlocks)
{
    TempDir dir;
    const Grid g = grid(20);
    const std::string path = dir.file("mesh.orv");
    ASSERT_TRUE(
        OrvFileBuilder().points(g.points).face4(head(g.faces, 3)).mrgb(g.colours).face4(g.faces).end().writeTo(path));
    const Written whole = write<Qv3MFExport>(Way::whole, path, dir.file("whole.3mf"), 0, false, "", grid(1));
    const Written streamed = write<Qv3MFExport>(Way::streamed, path, dir.file("streamed.3mf"), 0, false, "", grid(1));
    EXPECT_TRUE(streamed.package == whole.package);

    QvOrvSource source;
    ASSERT_TRUE(source.open(path.c_str()));
    using Array = Qv3MFExport::MeshSource::Array;
    EXPECT_EQ(source.count(Array::points), static_cast<int>(g.points.size()));
    EXPECT_EQ(source.count(Array::faces), static_cast<int>(g.faces.size()));
    EXPECT_EQ(source.count(Array::uvs), 0);
    EXPECT_EQ(source.count(Array::colours), static_cast<int>(g.colours.size()));
    // A pass reads on from where it started, and a read past the block's end is refused.
    std::vector<Face> faces(g.faces.size());
    ASSERT_TRUE(source.read(Array::faces, 0, 5, faces.data()));
    ASSERT_TRUE(source.read(Array::faces, 5, static_cast<int>(g.faces.size()) - 5, faces.data() + 5));
    EXPECT_EQ(faces, g.faces);
    EXPECT_FALSE(source.read(Array::faces, 1, static_cast<int>(g.faces.size()), faces.data()));
    EXPECT_FALSE(source.read(Array::uvs, 0, 1, faces.data()));

    // Pieces read at any place, in any order, between the reads of a pass.
    std::vector<uint32_t> colours(g.colours.size());
    const int n = static_cast<int>(g.colours.size());
    ASSERT_TRUE(source.readAt(Array::colours, n - 100, 100, colours.data() + n - 100));
    ASSERT_TRUE(source.read(Array::faces, 0, 1, faces.data()));
    ASSERT_TRUE(source.readAt(Array::colours, 0, n - 100, colours.data()));
    EXPECT_EQ(colours, g.colours);
    EXPECT_FALSE(source.readAt(Array::colours, 1, n, colours.data()));
    EXPECT_FALSE(source.readAt(Array::colours, -1, 1, colours.data()));
    EXPECT_FALSE(source.readAt(Array::uvs, 0, 1, colours.data()));
    // A file cut short after it was opened: the pieces past its end cannot be read.
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    EXPECT_TRUE(source.readAt(Array::points, 0, 10, faces.data()));
    EXPECT_FALSE(source.readAt(Array::colours, 0, n, colours.data()));
}
