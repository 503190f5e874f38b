/*
 * Draws triangle and quad meshes from one fixed slanted parallel view into a colour and a depth
 * buffer with two samples per pixel along each axis, then averages them into a picture. begin()
 * must come first, as it sizes the buffers and sets the view; setVertices() then snaps a mesh's
 * corners to a fine integer grid, and faces added afterwards index those corners. Faces go through
 * in batches: bin() sorts each chunk's triangles into per-tile lists, and drawTile() then reads
 * the lists of all the batch's chunks for one tile. A task writes only its own chunk or tile, so
 * no locks are needed, and the fixed chunk order keeps the result independent of the number of
 * workers.
 */
#include "QvSceneRender.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "QvFace4.h"
#include "QvTexCoord.h"
#include "QvThreads.h"

namespace {

// Fixed by size, never by the workers, so that the bytes do not depend on them.
constexpr int s_tileShift = 5; // tiles of 32 x 32 samples
constexpr int s_tileSamples = 1 << s_tileShift;
constexpr size_t s_batchChunks = QvSceneRender::s_batchFaces / QvSceneRender::s_chunkFaces;
// bin() and drawTile() index m_chunks by position within the batch, and begin() makes exactly
// s_batchChunks of them, so a batch must be a whole number of chunks.
static_assert(s_batchChunks * QvSceneRender::s_chunkFaces == QvSceneRender::s_batchFaces);
constexpr size_t s_vertexSlice = 65536;
// A triangle whose box spans more tiles is tested against each tile rather than listed per tile,
// so that a batch's lists stay within 4 entries a triangle.
constexpr int s_listedTiles = 4;
// Corners are snapped to 1/256 of a sample: sample i covers 256 * i to 256 * i + 255, with its
// centre s_half = 128 units in.
constexpr int s_subBits = 8;
constexpr double s_subScale = 1 << s_subBits;
constexpr int32_t s_half = 1 << (s_subBits - 1);
// Snapped coordinates stay within 2^26 (64 pictures of s_maxSize beyond the frame), so edge
// functions stay within 2^55.
constexpr double s_guard = static_cast<double>(int32_t(1) << 26);
// A corner left out: far outside the guard, so that boxes of such corners hold no sample, yet
// their bounds' arithmetic does not overflow.
constexpr int32_t s_dropped = -(int32_t(1) << 30);
// Twice the guard, so that adding it makes any kept coordinate positive and truncation then rounds
// to the nearest unit. For -3.7, the sum 2^27 - 3.2 truncates to 2^27 - 4, which gives -4 once
// s_lifted is taken off.
constexpr int32_t s_lifted = int32_t(1) << 27;
constexpr double s_lift = s_lifted + 0.5;
constexpr double s_pi = 3.14159265358979323846;

// The buffer's layout, red in the lowest byte: finish() relies on it. Colours passed in by callers
// have red in bits 16 to 23 instead, so they must be unpacked before they come here.
uint32_t packed(unsigned r, unsigned g, unsigned b)
{
    return r | (g << 8) | (b << 16);
}

// Rounds to nearest and clamps to 0..255, since light above 1 may push a channel past 255.
unsigned channel(double v)
{
    return v <= 0.0 ? 0u : (v >= 255.0 ? 255u : static_cast<unsigned>(v + 0.5));
}

uint32_t lit(unsigned r, unsigned g, unsigned b, float light)
{
    return packed(channel(r * static_cast<double>(light)), channel(g * static_cast<double>(light)),
                  channel(b * static_cast<double>(light)));
}

// The samples from through to whose centres (i * 256 + 128) lie in [lo, hi], within [0, last].
inline bool samples(int32_t last, int32_t lo, int32_t hi, int32_t& from, int32_t& to)
{
    // The shift rounds down, so from is the first centre at or after lo and to the last at or
    // before hi. For lo = 100 and hi = 400, from = 227 >> 8 = 0 and to = 272 >> 8 = 1 (centres 128
    // and 384); for 130 and 380, from = 1 and to = 0, so the range is empty.
    from = std::max((lo + s_half - 1) >> s_subBits, 0);
    to = std::min((hi - s_half) >> s_subBits, last);
    return from <= to;
}

double dot(const double* a, double x, double y, double z)
{
    return a[0] * x + a[1] * y + a[2] * z;
}

} // namespace

// What the tasks of one batch share, read-only while they run. The pointers are borrowed from the
// caller; first and end are face indices into the whole of faces, not into the batch.
struct QvSceneRender::Batch {
    const QvVector3f* vertices;
    int numVertices;
    const int* faces;
    size_t first;
    size_t end;
    size_t chunks;
    Paint paint;
    const uint32_t* colours;
    const QvVector2f* uvs;
    const QvImage* texture;
};

// The edge functions of a triangle wound positive, at the sample (x, y) and their steps: edge k
// is opposite corner k, e_k = (b - a) x (p - a) for the edge a -> b, positive inside.
struct QvSceneRender::Edges {
    // dx and dy are changes per snapped unit, so a step of one sample adds 256 times as much. They
    // are 64-bit because the products outgrow 32 bits.
    int64_t dx[3], dy[3], start[3], bias[3];

    // The three start values add up to twice the triangle's area wherever (x, y) lies, which is
    // what draw() divides by to get the corners' weights.
    Edges(const Vertex* a, const Vertex* b, const Vertex* c, int x, int y)
    {
        const Vertex* v[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            const Vertex& from = *v[(k + 1) % 3];
            const Vertex& to = *v[(k + 2) % 3];
            dx[k] = static_cast<int64_t>(from.y) - to.y;
            dy[k] = static_cast<int64_t>(to.x) - from.x;
            start[k] = dx[k] * (static_cast<int64_t>(x) * 256 + s_half - from.x) +
                       dy[k] * (static_cast<int64_t>(y) * 256 + s_half - from.y);
            // A sample on an edge belongs to the triangle on its left or top side only, so that a
            // shared edge is drawn once.
            bias[k] = (dx[k] > 0 || (dx[k] == 0 && dy[k] > 0)) ? 0 : -1;
        }
    }
    // The OR is negative as soon as one term is, so one comparison tests all three edges. With e0
    // = 0, a bias of -1 makes the first term -1 and the sample is outside; with a bias of 0 it can
    // be inside.
    bool inside(int64_t e0, int64_t e1, int64_t e2) const
    {
        return ((e0 + bias[0]) | (e1 + bias[1]) | (e2 + bias[2])) >= 0;
    }
};

// Two kinds of failure differ in what they leave. A bad size or a failed allocation leaves m_size
// at 0, so finish() fails too; a box that cannot be framed leaves the buffers ready and m_view
// false, so meshes are refused but finish() still gives a plain background.
bool QvSceneRender::begin(int size, const BBox& box, int workers)
{
    // Reset before anything can fail, so that a failed call never leaves the previous scene's size
    // or view in force.
    m_size = m_samples = m_tilesX = 0;
    m_view = false;
    m_workers = std::clamp(workers, 0, QvThreads::processors());
    if (size < 1 || size > s_maxSize)
        return false;
    const int samples = size * s_samplesPerAxis;
    try {
        const size_t count = static_cast<size_t>(samples) * samples;
        m_colour.assign(count, packed(s_background[0], s_background[1], s_background[2]));
        m_depth.assign(count, std::numeric_limits<float>::infinity());
        m_chunks.resize(s_batchChunks);
    } catch (const std::bad_alloc&) {
        m_colour = {};
        m_depth = {};
        return false;
    }
    m_size = size;
    m_samples = samples;
    m_tilesX = (samples + s_tileSamples - 1) / s_tileSamples;

    const QvVector3f& lo = box.getMin();
    const QvVector3f& hi = box.getMax();
    // Besides infinities and NaN this refuses an inverted box, as one that holds no points may be.
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || !(lo[a] <= hi[a]))
            return false;

    // The scene turned about Z by -30 degrees, then tilted so that the view looks 30 degrees
    // down: in scene axes, the screen's axes are the turned back by +30 degrees.
    const double turn = s_pi / 6.0, tilt = s_pi / 6.0;
    // The three axes are orthonormal: about right = (0.87, 0.5, 0), up = (-0.25, 0.43, 0.87) and
    // forward = (-0.43, 0.75, -0.5), whose z of -0.5 is the 30 degrees down. Depth, measured along
    // forward, therefore grows away from the viewer.
    const double c = std::cos(turn), s = std::sin(turn), ct = std::cos(tilt), st = std::sin(tilt);
    const double right[3] = {c, s, 0.0};
    const double up[3] = {-s * st, c * st, ct};
    const double forward[3] = {-s * ct, c * ct, -st};
    std::copy(right, right + 3, m_right);
    std::copy(up, up + 3, m_up);
    std::copy(forward, forward + 3, m_forward);
    // From the viewer's upper left: left, up and toward the viewer.
    const double toLight[3] = {-0.5, 0.6, 0.8};
    // The axes being orthonormal, dividing by this length makes m_light a unit vector; keep()
    // counts on that and divides only by the facet normal's length.
    const double norm = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
    for (int a = 0; a < 3; ++a)
        m_light[a] = (toLight[0] * right[a] + toLight[1] * up[a] - toLight[2] * forward[a]) / norm;

    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    // The bits of k pick the low or high side on each axis. The projection is linear, so the eight
    // corners bound whatever lies within the box.
    for (int k = 0; k < 8; ++k) {
        const double px = (k & 1) ? hi.x : lo.x, py = (k & 2) ? hi.y : lo.y, pz = (k & 4) ? hi.z : lo.z;
        const double x = dot(m_right, px, py, pz), y = dot(m_up, px, py, pz);
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    // The larger side sets a single scale for both axes, which keeps proportions. A box that
    // projects to a point gets an extent of 1, so that the scale stays finite.
    double extent = std::max(x1 - x0, y1 - y0);
    if (!(extent > 1e-30))
        extent = 1.0;
    m_centreX = 0.5 * (x0 + x1);
    m_centreY = 0.5 * (y0 + y1);
    m_scale = samples * (1.0 - 2.0 * s_margin) / extent;
    if (!std::isfinite(m_scale) || !std::isfinite(m_centreX) || !std::isfinite(m_centreY))
        return false;
    // Set last: the other methods take m_view as proof that axes, centre and scale are all usable.
    m_view = true;
    return true;
}

// The same mapping as transform(), but in picture pixels and not snapped. Rows grow downward,
// hence the minus for y; the framed box's centre falls at size / 2, so for size 100 it is 200
// samples, half = 100, and 100 / 2 = 50.
bool QvSceneRender::project(const QvVector3f& p, double& x, double& y) const
{
    if (!m_view || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return false;
    const double half = 0.5 * m_samples;
    x = ((dot(m_right, p.x, p.y, p.z) - m_centreX) * m_scale + half) / s_samplesPerAxis;
    y = (half - (dot(m_up, p.x, p.y, p.z) - m_centreY) * m_scale) / s_samplesPerAxis;
    return true;
}

bool QvSceneRender::transform(const QvVector3f* vertices, int numVertices)
{
    // Left uninitialised: the workers' first writes place its pages.
    if (static_cast<size_t>(numVertices) > m_vertexRoom) {
        // The old array goes before the new one is asked for, so both are never held at once, and
        // the room is zeroed so that a failed allocation is not taken for usable space. The array
        // only grows and is reused by later meshes.
        m_vertices.reset();
        m_vertexRoom = 0;
        m_vertices.reset(new (std::nothrow) Vertex[static_cast<size_t>(numVertices)]);
        if (!m_vertices)
            return false;
        m_vertexRoom = static_cast<size_t>(numVertices);
    }
    // Rounded up, so 65537 vertices make two slices. Slices do not overlap, so the workers write
    // m_vertices without a lock.
    const size_t slices = (static_cast<size_t>(numVertices) + s_vertexSlice - 1) / s_vertexSlice;
    const double half = 0.5 * m_samples;
    return QvThreads::forEach(m_workers, slices, [&](size_t slice, size_t) {
        const size_t end = std::min(static_cast<size_t>(numVertices), (slice + 1) * s_vertexSlice);
        for (size_t k = slice * s_vertexSlice; k < end; ++k) {
            const double px = vertices[k].x, py = vertices[k].y, pz = vertices[k].z;
            const double x = ((dot(m_right, px, py, pz) - m_centreX) * m_scale + half) * s_subScale;
            const double y = (half - (dot(m_up, px, py, pz) - m_centreY) * m_scale) * s_subScale;
            const double depth = dot(m_forward, px, py, pz);
            Vertex& v = m_vertices[k];
            // The negated test also drops NaN.
            if (!(std::fabs(x) < s_guard && std::fabs(y) < s_guard && std::fabs(depth) < 1e38)) {
                // The limit on depth keeps the cast to float finite. A dropped corner keeps its
                // place in the array, since faces refer to corners by index; keep() discards the
                // triangles that use it.
                v = {s_dropped, s_dropped, 0.0f};
                continue;
            }
            // Rounded by truncation of a positive value: no call, and whatever the rounding mode.
            v = {static_cast<int32_t>(x + s_lift) - s_lifted, static_cast<int32_t>(y + s_lift) - s_lifted,
                 static_cast<float>(depth)};
        }
        return true;
    });
}

bool QvSceneRender::addMesh(const QvVector3f* vertices, int numVertices, const int* faces, int numFaces,
                            const uint32_t* colours, const QvVector2f* uvs, const QvImage* texture)
{
    if (!m_view)
        return false;
    // No faces is a success that leaves the vertices set earlier as they were.
    if (numFaces <= 0)
        return true;
    return setVertices(vertices, numVertices) && addFaces(faces, numFaces, colours, uvs, texture);
}

// Keeps the caller's pointer as well as the transformed copy: keep() computes facet normals from
// the original positions, so the array must stay alive and unchanged until the last addFaces()
// that uses it.
bool QvSceneRender::setVertices(const QvVector3f* vertices, int numVertices)
{
    // Forgotten first because transform() overwrites or frees the old corners: after a failure, an
    // old count would let faces index an array that is no longer there.
    m_meshVertices = nullptr;
    m_meshVertexCount = 0;
    if (!m_view || (numVertices > 0 && !vertices))
        return false;
    const int kept = std::max(numVertices, 0);
    if (!transform(vertices, kept))
        return false;
    m_meshVertices = vertices;
    m_meshVertexCount = kept;
    return true;
}

// A usable texture wins over colours, and colours over plain clay. draw() reads colours by vertex
// index and uvs at four per face, so the arrays must be that long; their lengths are not known
// here.
bool QvSceneRender::addFaces(const int* faces, int numFaces, const uint32_t* colours, const QvVector2f* uvs,
                             const QvImage* texture)
{
    if (!m_view)
        return false;
    if (numFaces <= 0)
        return true;
    if (!faces || (m_meshVertexCount > 0 && !m_meshVertices))
        return false;
    // Checks that the texels fill the stated height, dividing so that width times height cannot
    // overflow: 24 bytes are 6 texels, which at width 3 make 2 rows. A texture that falls short is
    // passed over, not an error.
    const bool textured =
        uvs && texture && !texture->empty() &&
        texture->rgba.size() / 4 / static_cast<size_t>(texture->width) >= static_cast<size_t>(texture->height);
    return drawFaces(faces, numFaces, textured ? Paint::texture : (colours ? Paint::colours : Paint::clay), colours,
                     uvs, texture);
}

bool QvSceneRender::drawFaces(const int* faces, int numFaces, Paint paint, const uint32_t* colours,
                              const QvVector2f* uvs, const QvImage* texture)
{
    Batch batch{m_meshVertices, m_meshVertexCount, faces, 0, 0, 0, paint, colours, uvs, texture};
    const size_t total = static_cast<size_t>(numFaces);
    const size_t tiles = static_cast<size_t>(m_tilesX) * m_tilesX;
    // Batches bound the memory for triangles and lists whatever the mesh's size. Each batch is
    // binned in full before its tiles are drawn, since a tile reads the lists of all its chunks.
    for (size_t first = 0; first < total; first += s_batchFaces) {
        batch.first = first;
        batch.end = std::min(total, first + s_batchFaces);
        batch.chunks = (batch.end - first + s_chunkFaces - 1) / s_chunkFaces;
        // A failure here leaves the batches before this one already drawn in the buffers.
        if (!QvThreads::forEach(m_workers, batch.chunks, [&](size_t chunk, size_t) { return bin(batch, chunk); }))
            return false;
        size_t drawn = 0;
        for (size_t c = 0; c < batch.chunks; ++c)
            drawn += m_chunks[c].triangles.size();
        if (drawn > 0)
            QvThreads::forEach(m_workers, tiles, [&](size_t tile, size_t) {
                drawTile(batch, tile);
                return true;
            });
    }
    return true;
}

// Builds the per-tile lists in two passes: keep() counts each tile's triangles one place ahead in
// tileStart, running sums turn the counts into offsets, and a second walk fills byTile. Counts of
// 2, 0 and 1 become the offsets 0, 2, 2, 3, so tile 2's entries start at 2 and end at 3.
bool QvSceneRender::bin(const Batch& batch, size_t chunkIndex)
{
    Chunk& chunk = m_chunks[chunkIndex];
    const size_t first = batch.first + chunkIndex * s_chunkFaces;
    const size_t end = std::min(batch.end, first + s_chunkFaces);
    const size_t tiles = static_cast<size_t>(m_tilesX) * m_tilesX;
    const int32_t last = m_samples - 1;
    const Vertex* vertex = m_vertices.get();
    try {
        // clear() keeps the capacity, so later batches mostly reuse the memory of earlier ones.
        chunk.triangles.clear();
        chunk.large.clear();
        chunk.tileStart.assign(tiles + 1, 0);
        // Most faces of a fine mesh hold no sample centre in their box: that test stays in line, on
        // the whole face first, the rest is a call. The faces kept and their triangles are QvFace4's.
        const auto consider = [&](size_t face, int i, int j, int l, const Vertex& a, const Vertex& b, const Vertex& c)
            __attribute__((always_inline))
        {
            int32_t x0, x1, y0, y1;
            if (samples(last, std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), x0, x1) &&
                samples(last, std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), y0, y1))
                keep(batch, chunk, face, i, j, l, x0, y0, x1, y1);
        };
        for (size_t face = first; face < end; ++face) {
            const int* f = batch.faces + 4 * face;
            if (!QvFace4::valid(f, batch.numVertices))
                continue;
            const Vertex &a = vertex[f[0]], &b = vertex[f[1]], &c = vertex[f[2]];
            // A fourth index of -1 marks a triangle; otherwise the face is a quad, split below
            // along the diagonal from corner 0 to corner 2.
            if (f[3] == -1) {
                consider(face, 0, 1, 2, a, b, c);
                continue;
            }
            const Vertex& d = vertex[f[3]];
            int32_t x0, x1, y0, y1;
            if (!samples(last, std::min({a.x, b.x, c.x, d.x}), std::max({a.x, b.x, c.x, d.x}), x0, x1) ||
                !samples(last, std::min({a.y, b.y, c.y, d.y}), std::max({a.y, b.y, c.y, d.y}), y0, y1))
                continue;
            consider(face, 0, 1, 2, a, b, c);
            consider(face, 0, 2, 3, a, c, d);
        }

        for (size_t k = 0; k < tiles; ++k)
            chunk.tileStart[k + 1] += chunk.tileStart[k];
        chunk.byTile.resize(chunk.tileStart[tiles]);
        // The filling advances a copy of the offsets, because drawTile() still needs tileStart as
        // each list's bounds.
        chunk.cursor.assign(chunk.tileStart.begin(), chunk.tileStart.end() - 1);
        // large holds rising triangle numbers, so one index moving along it is enough to skip
        // them. Taking k in rising order also leaves each tile's list rising, which the merge in
        // drawTile() depends on.
        size_t next = 0;
        for (uint32_t k = 0; k < chunk.triangles.size(); ++k) {
            if (next < chunk.large.size() && chunk.large[next] == k) {
                ++next;
                continue;
            }
            const Triangle& t = chunk.triangles[k];
            // These must be exactly the tiles that keep() counted for the triangle, or the entries
            // would run into the next tile's list.
            for (int ty = t.y0 >> s_tileShift; ty <= t.y1 >> s_tileShift; ++ty)
                for (int tx = t.x0 >> s_tileShift; tx <= t.x1 >> s_tileShift; ++tx)
                    chunk.byTile[chunk.cursor[static_cast<size_t>(ty) * m_tilesX + tx]++] = k;
        }
    } catch (const std::bad_alloc&) {
        // Caught inside the task and handed back as a result, which makes drawFaces() stop.
        return false;
    }
    return true;
}

void QvSceneRender::keep(const Batch& batch, Chunk& chunk, size_t face, int i, int j, int l, int x0, int y0, int x1,
                         int y1)
{
    const int* f = batch.faces + 4 * face;
    const Vertex* a = &m_vertices[f[i]];
    const Vertex* b = &m_vertices[f[j]];
    const Vertex* c = &m_vertices[f[l]];
    // There is no clipping: one corner left out drops the whole triangle, as its snapped position
    // means nothing.
    if (a->x == s_dropped || b->x == s_dropped || c->x == s_dropped)
        return;
    // Twice the signed area. Kept corners are within 2^26, so the differences fit in 32 bits and
    // only the products need 64.
    const int64_t area =
        static_cast<int64_t>(b->x - a->x) * (c->y - a->y) - static_cast<int64_t>(b->y - a->y) * (c->x - a->x);
    if (area == 0)
        return;
    // Triangles facing away are drawn too: swapping two corners gives them the positive winding
    // that Edges needs. The corner numbers are swapped along, so that texture coordinates stay
    // with their vertices.
    if (area < 0) {
        std::swap(b, c);
        std::swap(j, l);
    }
    // A box of one sample: most such triangles miss it, and need no place in the lists.
    if (x0 == x1 && y0 == y1) {
        const Edges edges(a, b, c, x0, y0);
        if (!edges.inside(edges.start[0], edges.start[1], edges.start[2]))
            return;
    }
    Triangle t;
    t.vertex[0] = f[i];
    t.vertex[1] = f[j];
    t.vertex[2] = f[l];
    t.corner[0] = static_cast<uint8_t>(i);
    t.corner[1] = static_cast<uint8_t>(j);
    t.corner[2] = static_cast<uint8_t>(l);
    t.face = static_cast<uint32_t>(face);
    t.x0 = static_cast<int16_t>(x0);
    t.x1 = static_cast<int16_t>(x1);
    t.y0 = static_cast<int16_t>(y0);
    t.y1 = static_cast<int16_t>(y1);
    // The facet normal from the corners as given, in double so that no product overflows.
    const QvVector3f &p = batch.vertices[f[i]], &q = batch.vertices[f[j]], &r = batch.vertices[f[l]];
    const double ux = double(q.x) - p.x, uy = double(q.y) - p.y, uz = double(q.z) - p.z;
    const double vx = double(r.x) - p.x, vy = double(r.y) - p.y, vz = double(r.z) - p.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The absolute value lights both sides of a facet alike, whichever way it is wound. A normal
    // of length zero gives NaN, which the negated test below turns into full light.
    double cosine = std::fabs(dot(m_light, nx, ny, nz)) / length;
    if (!(cosine <= 1.0))
        cosine = 1.0;
    t.light = static_cast<float>(s_ambient + s_diffuse * cosine);

    const int tx0 = x0 >> s_tileShift, tx1 = x1 >> s_tileShift, ty0 = y0 >> s_tileShift, ty1 = y1 >> s_tileShift;
    const uint32_t at = static_cast<uint32_t>(chunk.triangles.size());
    chunk.triangles.push_back(t);
    // Large triangles are noted once and not counted in tileStart, so bin() must skip them when it
    // fills the lists.
    if ((tx1 - tx0 + 1) * (ty1 - ty0 + 1) > s_listedTiles) {
        chunk.large.push_back(at);
        return;
    }
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx)
            ++chunk.tileStart[static_cast<size_t>(ty) * m_tilesX + tx + 1];
}

void QvSceneRender::drawTile(const Batch& batch, size_t tile)
{
    // Tiles are numbered row by row. The last column and row may be cut short: with 100 samples
    // there are four tiles across, and the last covers samples 96 to 99.
    const int tx = static_cast<int>(tile % m_tilesX), ty = static_cast<int>(tile / m_tilesX);
    const int x0 = tx * s_tileSamples, y0 = ty * s_tileSamples;
    const int x1 = std::min(x0 + s_tileSamples, m_samples) - 1, y1 = std::min(y0 + s_tileSamples, m_samples) - 1;
    for (size_t c = 0; c < batch.chunks; ++c) {
        const Chunk& chunk = m_chunks[c];
        const uint32_t* listed = chunk.byTile.data() + chunk.tileStart[tile];
        const uint32_t* listedEnd = chunk.byTile.data() + chunk.tileStart[tile + 1];
        const uint32_t* large = chunk.large.data();
        const uint32_t* largeEnd = large + chunk.large.size();
        // Both lists rise: merged, the triangles come in their faces' order.
        while (listed != listedEnd || large != largeEnd) {
            // A triangle is in one list or the other, so the two heads are never equal.
            if (large == largeEnd || (listed != listedEnd && *listed < *large)) {
                draw(batch, chunk.triangles[*listed++], x0, y0, x1, y1);
                continue;
            }
            const Triangle& t = chunk.triangles[*large++];
            // Large triangles are not tied to tiles, so their box is tested against this one.
            if (t.x0 <= x1 && t.x1 >= x0 && t.y0 <= y1 && t.y1 >= y0)
                draw(batch, t, x0, y0, x1, y1);
        }
    }
}

void QvSceneRender::draw(const Batch& batch, const Triangle& t, int tx0, int ty0, int tx1, int ty1)
{
    const int sx0 = std::max<int>(t.x0, tx0), sx1 = std::min<int>(t.x1, tx1);
    const int sy0 = std::max<int>(t.y0, ty0), sy1 = std::min<int>(t.y1, ty1);
    if (sx0 > sx1 || sy0 > sy1)
        return;
    const Vertex* const v[3] = {&m_vertices[t.vertex[0]], &m_vertices[t.vertex[1]], &m_vertices[t.vertex[2]]};
    // The edge functions start at the first sample of the part within this tile. Being exact
    // integers, they decide a sample alike whichever tile it is reached from, so no seams appear
    // between tiles.
    const Edges edges(v[0], v[1], v[2], sx0, sy0);
    uint32_t colour[3] = {0, 0, 0};
    QvVector2f uv[3];
    switch (batch.paint) {
    case Paint::clay: colour[0] = lit(s_clay[0], s_clay[1], s_clay[2], t.light); break;
    case Paint::painted: {
        const uint32_t c = batch.colours[2 * static_cast<size_t>(t.face) + (t.corner[2] == 3)];
        colour[0] = lit((c >> 16) & 255, (c >> 8) & 255, c & 255, t.light);
        break;
    }
    // Corner colours stay unlit here and in the caller's layout, red in bits 16 to 23; the light
    // is applied after mixing, so rounding happens once.
    case Paint::colours:
        for (int k = 0; k < 3; ++k)
            colour[k] = batch.colours[t.vertex[k]];
        break;
    case Paint::texture:
        for (int k = 0; k < 3; ++k)
            uv[k] = QvTexCoord::exported(batch.uvs[4 * static_cast<size_t>(t.face) + t.corner[k]]);
        break;
    }
    // Not a division by zero: keep() dropped triangles without area, and the sum is twice that
    // area.
    const double inverseArea = 1.0 / static_cast<double>(edges.start[0] + edges.start[1] + edges.start[2]);
    const double z0 = v[0]->depth, z1 = v[1]->depth, z2 = v[2]->depth;
    for (int sy = sy0; sy <= sy1; ++sy) {
        const int64_t rise = static_cast<int64_t>(sy - sy0) * 256;
        int64_t e0 = edges.start[0] + edges.dy[0] * rise, e1 = edges.start[1] + edges.dy[1] * rise,
                e2 = edges.start[2] + edges.dy[2] * rise;
        const size_t row = static_cast<size_t>(sy) * m_samples;
        for (int sx = sx0; sx <= sx1; ++sx, e0 += edges.dx[0] * 256, e1 += edges.dx[1] * 256, e2 += edges.dx[2] * 256) {
            if (!edges.inside(e0, e1, e2))
                continue;
            // The weights of the three corners, which add up to 1. The view is a parallel
            // projection, so depth and texture coordinates vary linearly across the screen and
            // need no perspective correction.
            const double l0 = static_cast<double>(e0) * inverseArea, l1 = static_cast<double>(e1) * inverseArea,
                         l2 = static_cast<double>(e2) * inverseArea;
            const float depth = static_cast<float>(l0 * z0 + l1 * z1 + l2 * z2);
            float& held = m_depth[row + sx];
            // Strictly nearer wins, so at equal depth the face added first stays; that is why
            // triangles must arrive in face order. The negated form also rejects a NaN depth.
            if (!(depth < held))
                continue;
            held = depth;
            uint32_t shaded;
            switch (batch.paint) {
            case Paint::clay:
            case Paint::painted: shaded = colour[0]; break;
            case Paint::colours: {
                const auto mix = [&](int shift) {
                    return channel((l0 * ((colour[0] >> shift) & 255) + l1 * ((colour[1] >> shift) & 255) +
                                    l2 * ((colour[2] >> shift) & 255)) *
                                   static_cast<double>(t.light));
                };
                shaded = packed(mix(16), mix(8), mix(0));
                break;
            }
            default: {
                const QvVector2f at(static_cast<float>(l0 * uv[0].x + l1 * uv[1].x + l2 * uv[2].x),
                                    static_cast<float>(l0 * uv[0].y + l1 * uv[1].y + l2 * uv[2].y));
                const uint8_t* texel = batch.texture->texel(at);
                shaded = lit(texel[0], texel[1], texel[2], t.light);
                break;
            }
            }
            m_colour[row + sx] = shaded;
        }
    }
}

// Leaves the buffers as they are, so it can be called between meshes and again later. The picture
// is emptied first, so after a failure it holds nothing of its former content.
bool QvSceneRender::finish(QvImage& picture) const
{
    picture = QvImage();
    if (m_size <= 0)
        return false;
    try {
        picture.rgba.resize(4 * static_cast<size_t>(m_size) * m_size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    picture.width = picture.height = m_size;
    // Red and blue summed side by side in one word: four samples of 255 stay within their lanes.
    static_assert(s_samplesPerAxis == 2);
    for (int y = 0; y < m_size; ++y) {
        // Pixel row y averages sample rows 2y and 2y + 1.
        const uint32_t* top = &m_colour[static_cast<size_t>(2 * y) * m_samples];
        const uint32_t* bottom = top + m_samples;
        uint8_t* p = picture.pixel(0, y);
        for (int x = 0; x < m_size; ++x, p += 4) {
            const uint32_t c[4] = {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]};
            // The 2 in each lane rounds the division by four to nearest: samples of 255, 255, 0
            // and 0 give 512 >> 2 = 128. A lane reaches at most 4 * 255 + 2 = 1022, far below its
            // 16 bits.
            uint32_t redBlue = 0x00020002, green = 2;
            for (uint32_t sample : c) {
                redBlue += sample & 0x00FF00FF;
                green += (sample >> 8) & 255;
            }
            p[0] = static_cast<uint8_t>(redBlue >> 2);
            p[1] = static_cast<uint8_t>(green >> 2);
            p[2] = static_cast<uint8_t>(redBlue >> 18);
            p[3] = 255;
        }
    }
    return true;
}

// A failed finish() shows only as an empty image; call finish() itself where the reason to stop
// matters.
QvImage QvSceneRender::picture() const
{
    QvImage image;
    finish(image);
    return image;
}

// draw() reads triangleColours at twice the face number plus 0 or 1, so it must hold two entries
// per face, triangles included.
bool QvSceneRender::addPaintedMesh(const QvIndexedMesh& mesh, const uint32_t* triangleColours)
{
    const size_t faces = mesh.faces.size() / 4;
    // The counts are cast to int below, so larger ones are refused first.
    if (!triangleColours || mesh.vertices.size() > static_cast<size_t>(INT32_MAX) ||
        faces > static_cast<size_t>(INT32_MAX))
        return false;
    if (!setVertices(mesh.vertices.data(), static_cast<int>(mesh.vertices.size())))
        return false;
    return faces == 0 || (mesh.faces.data() && drawFaces(mesh.faces.data(), static_cast<int>(faces), Paint::painted,
                                                         triangleColours, nullptr, nullptr));
}

bool QvSceneRender::addMesh(const QvIndexedMesh& mesh, bool colours, const QvImage* texture)
{
    const size_t faces = mesh.faces.size() / 4;
    if (mesh.vertices.size() > static_cast<size_t>(INT32_MAX) || faces > static_cast<size_t>(INT32_MAX))
        return false;
    // Texture coordinates are per face corner and colours per vertex, so their counts must match
    // faces and vertices. A mismatch drops that attribute and the mesh is still drawn, with what
    // remains or as clay.
    const bool textured = texture && mesh.uvs.size() == mesh.faces.size();
    const bool coloured = colours && mesh.colours.size() == mesh.vertices.size();
    return addMesh(mesh.vertices.data(), static_cast<int>(mesh.vertices.size()), mesh.faces.data(),
                   static_cast<int>(faces), coloured ? mesh.colours.data() : nullptr,
                   textured ? mesh.uvs.data() : nullptr, textured ? texture : nullptr);
}
