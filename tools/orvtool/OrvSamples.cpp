// OrvSamples: a cube of quads, a UV sphere and a torus, and the writer of their files.
#include "OrvSamples.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "QvOrvIO.h"
#include "ToolFile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t colourWord(double red, double green, double blue)
{
    const auto byte = [](double c) {
        const double clamped = c < 0 ? 0 : (c > 1 ? 1 : c);
        return static_cast<uint32_t>(std::lround(clamped * 255.0));
    };
    return (byte(red) << 16) | (byte(green) << 8) | byte(blue);
}

void addFace(OrvSampleMesh& mesh, std::array<int, 4> corners, std::array<QvVector2f, 4> uvs)
{
    mesh.faces.insert(mesh.faces.end(), corners.begin(), corners.end());
    mesh.uvs.insert(mesh.uvs.end(), uvs.begin(), uvs.end());
}

// A cube of side 2 around the origin, each side a grid of 4 x 4 quads sharing the vertices
// along the cube's edges; colours run with the position, texture coordinates across each side.
// A cube shifted by a whole number of grid steps shares the vertices it meets through indexOf;
// without one side, that side is left open.
void addCube(OrvSampleMesh& mesh, std::map<std::array<int, 3>, int>& indexOf, std::array<int, 3> shift,
             int openSide = -1)
{
    constexpr int n = 4;
    const auto vertex = [&](std::array<int, 3> grid) {
        const auto found = indexOf.find(grid);
        if (found != indexOf.end())
            return found->second;
        const QvVector3f p(2.0f * grid[0] / n - 1.0f, 2.0f * grid[1] / n - 1.0f, 2.0f * grid[2] / n - 1.0f);
        const int index = static_cast<int>(mesh.vertices.size());
        mesh.vertices.push_back(p);
        mesh.mrgb.push_back(colourWord((p.x + 1) / 2, (p.y + 1) / 2, (p.z + 1) / 2));
        indexOf.emplace(grid, index);
        return index;
    };
    for (int axis = 0; axis < 3; ++axis) {
        // b x c = axis, so corners in (b, c) order wind counter-clockwise around +axis.
        const int b = (axis + 1) % 3;
        const int c = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            if (2 * axis + side == openSide)
                continue;
            for (int u = 0; u < n; ++u) {
                for (int v = 0; v < n; ++v) {
                    std::array<int, 4> corners;
                    std::array<QvVector2f, 4> uvs;
                    const int du[4] = {0, 1, 1, 0};
                    const int dv[4] = {0, 0, 1, 1};
                    for (int k = 0; k < 4; ++k) {
                        // The far side winds the other way round.
                        const int corner = side == 1 ? k : 3 - k;
                        std::array<int, 3> grid;
                        grid[axis] = side * n;
                        grid[b] = u + du[corner];
                        grid[c] = v + dv[corner];
                        uvs[k] = QvVector2f(static_cast<float>(grid[b]) / n, static_cast<float>(grid[c]) / n);
                        for (int d = 0; d < 3; ++d)
                            grid[d] += shift[d];
                        corners[k] = vertex(grid);
                    }
                    addFace(mesh, corners, uvs);
                }
            }
        }
    }
}

void makeCube(OrvSampleMesh& mesh)
{
    std::map<std::array<int, 3>, int> indexOf;
    addCube(mesh, indexOf, {0, 0, 0});
}

// The cube without its top side (+Y): 16 quads missing, 16 open edges.
void makeOpenBox(OrvSampleMesh& mesh)
{
    std::map<std::array<int, 3>, int> indexOf;
    addCube(mesh, indexOf, {0, 0, 0}, 3);
}

// The cube with its first quad wound the other way: its four sides are flipped edges.
void makeFlippedBox(OrvSampleMesh& mesh)
{
    makeCube(mesh);
    std::swap(mesh.faces[1], mesh.faces[3]);
    std::swap(mesh.uvs[1], mesh.uvs[3]);
}

// Two cubes that meet along one edge of each: the 4 grid edges there are used by 4 triangles.
void makeTwoCubes(OrvSampleMesh& mesh)
{
    std::map<std::array<int, 3>, int> indexOf;
    addCube(mesh, indexOf, {0, 0, 0});
    addCube(mesh, indexOf, {4, 4, 0});
}

// A sphere of radius 1 with its poles on the Y axis: 32 segments, 16 rings, quads between the
// rings and triangles at the poles. Colours follow the normal; u runs once around, v pole to pole.
void makeSphere(OrvSampleMesh& mesh)
{
    constexpr int segments = 32;
    constexpr int rings = 16;
    const auto add = [&](const QvVector3f& p) {
        mesh.vertices.push_back(p);
        mesh.mrgb.push_back(colourWord((p.x + 1) / 2, (p.y + 1) / 2, (p.z + 1) / 2));
    };
    add(QvVector3f(0, 1, 0));
    for (int r = 1; r < rings; ++r) {
        const double theta = kPi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * kPi * s / segments;
            add(QvVector3f(static_cast<float>(std::sin(theta) * std::cos(phi)), static_cast<float>(std::cos(theta)),
                           static_cast<float>(std::sin(theta) * std::sin(phi))));
        }
    }
    const int south = static_cast<int>(mesh.vertices.size());
    add(QvVector3f(0, -1, 0));

    const auto at = [&](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
    const auto uv = [&](double s, double r) {
        return QvVector2f(static_cast<float>(s / segments), static_cast<float>(1.0 - r / rings));
    };
    for (int s = 0; s < segments; ++s) {
        // Along the ring first, then towards the south: counter-clockwise from outside.
        addFace(mesh, {0, at(1, s + 1), at(1, s), -1}, {uv(s + 0.5, 0), uv(s + 1, 1), uv(s, 1), QvVector2f(0, 0)});
        for (int r = 1; r < rings - 1; ++r)
            addFace(mesh, {at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)},
                    {uv(s, r), uv(s + 1, r), uv(s + 1, r + 1), uv(s, r + 1)});
        addFace(mesh, {at(rings - 1, s), at(rings - 1, s + 1), south, -1},
                {uv(s, rings - 1), uv(s + 1, rings - 1), uv(s + 0.5, rings), QvVector2f(0, 0)});
    }
}

// A torus around the Y axis, ring radius 1 and tube radius 0.35, of 48 x 24 quads. Colours run
// through the hues once around the ring; u runs around the ring, v around the tube.
void makeTorus(OrvSampleMesh& mesh)
{
    constexpr int around = 48;
    constexpr int tube = 24;
    constexpr double ringRadius = 1.0;
    constexpr double tubeRadius = 0.35;
    for (int i = 0; i < around; ++i) {
        const double u = 2 * kPi * i / around;
        for (int j = 0; j < tube; ++j) {
            const double v = 2 * kPi * j / tube;
            const double d = ringRadius + tubeRadius * std::cos(v);
            mesh.vertices.push_back(QvVector3f(static_cast<float>(d * std::cos(u)),
                                               static_cast<float>(tubeRadius * std::sin(v)),
                                               static_cast<float>(d * std::sin(u))));
            mesh.mrgb.push_back(colourWord(0.5 + 0.5 * std::cos(u), 0.5 + 0.5 * std::cos(u - 2 * kPi / 3),
                                           0.5 + 0.5 * std::cos(u + 2 * kPi / 3)));
        }
    }
    const auto at = [&](int i, int j) { return (i % around) * tube + j % tube; };
    const auto uv = [&](int i, int j) {
        return QvVector2f(static_cast<float>(i) / around, static_cast<float>(j) / tube);
    };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j)
            // Around the tube first, then along the ring: counter-clockwise from outside.
            addFace(mesh, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)},
                    {uv(i, j), uv(i, j + 1), uv(i + 1, j + 1), uv(i + 1, j)});
}

// The torus in two colours, for filaments: red where x < 0, white elsewhere.
void makeTwoColourTorus(OrvSampleMesh& mesh)
{
    makeTorus(mesh);
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
        mesh.mrgb[i] = mesh.vertices[i].x < 0 ? 0xD01010u : 0xF0F0F0u;
}

} // namespace

const std::vector<std::string>& orvSampleNames()
{
    static const std::vector<std::string> names = {"cube",        "sphere",    "torus",           "open-box",
                                                   "flipped-box", "two-cubes", "two-colour-torus"};
    return names;
}

std::string orvSampleDescription(const std::string& name)
{
    static const std::map<std::string, std::string> texts = {
        {"cube", "a cube of side 2, each side 4 x 4 quads"},
        {"sphere", "a UV sphere of radius 1, 32 segments x 16 rings"},
        {"torus", "a torus, ring radius 1, tube radius 0.35"},
        {"open-box", "the cube without its top side: 16 open edges"},
        {"flipped-box", "the cube with one quad turned over: 4 flipped edges"},
        {"two-cubes", "two cubes sharing one edge: 4 non-manifold edges"},
        {"two-colour-torus", "the torus, red (#D01010) where x < 0 and white (#F0F0F0) elsewhere"}};
    const auto text = texts.find(name);
    OrvSampleMesh mesh;
    if (text == texts.end() || !makeOrvSample(name, mesh))
        return std::string();
    // The counts come from the mesh itself, so that the help cannot drift from it.
    const size_t faces = mesh.faces.size() / 4;
    const size_t quads = static_cast<size_t>(orvSampleQuads(mesh));
    const std::string counts = quads == faces ? std::to_string(quads) + " quads" : std::to_string(faces) + " faces";
    return text->second + " (" + std::to_string(mesh.vertices.size()) + " vertices, " + counts + ")";
}

int orvSampleQuads(const OrvSampleMesh& mesh)
{
    int quads = 0;
    for (size_t f = 3; f < mesh.faces.size(); f += 4)
        quads += mesh.faces[f] >= 0;
    return quads;
}

bool makeOrvSample(const std::string& name, OrvSampleMesh& mesh)
{
    mesh = OrvSampleMesh();
    if (name == "cube")
        makeCube(mesh);
    else if (name == "sphere")
        makeSphere(mesh);
    else if (name == "torus")
        makeTorus(mesh);
    else if (name == "open-box")
        makeOpenBox(mesh);
    else if (name == "flipped-box")
        makeFlippedBox(mesh);
    else if (name == "two-cubes")
        makeTwoCubes(mesh);
    else if (name == "two-colour-torus")
        makeTwoColourTorus(mesh);
    else
        return false;
    return true;
}

bool writeOrvSample(const std::string& path, const OrvSampleMesh& mesh, std::string& error)
{
    QvOrvIO io;
    const size_t faceCount = mesh.faces.size() / 4;
    // A UV4 element is the four corners of a face.
    return ToolFile::writeWhole(
        path,
        [&](FILE* file) {
            return io.writeFileHeader(file) &&
                   io.writeBlock(file, QvOrvIO::s_tagPoints, mesh.vertices.size(), mesh.vertices.data()) &&
                   io.writeBlock(file, QvOrvIO::s_tagFace4, faceCount, mesh.faces.data()) &&
                   io.writeBlock(file, QvOrvIO::s_tagUV4, faceCount, mesh.uvs.data()) &&
                   io.writeBlock(file, QvOrvIO::s_tagMRGB, mesh.mrgb.size(), mesh.mrgb.data()) &&
                   io.writeBlock(file, QvOrvIO::s_tagEnd, 0, nullptr);
        },
        error);
}
