// QvSceneRender: the view as stated (a three-quarter view from the front and above, fitted to the
// box), depth, shading, colours and textures where they belong, anti-aliased edges, bad input
// left out, and the same bytes whatever the workers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

#include "QvSceneRender.h"

namespace {

// The view derived here from its statement: the scene turned about Z by -30 degrees, seen from
// -Y and 30 degrees above. In scene axes, the screen's axes are those turned back by +30 degrees.
const QvVector3f s_right(0.8660254f, 0.5f, 0.0f);
const QvVector3f s_up(-0.25f, 0.4330127f, 0.8660254f);
const QvVector3f s_toViewer(0.4330127f, -0.75f, 0.5f);

const BBox s_box(QvVector3f(0.0f, 0.0f, 0.0f), QvVector3f(100.0f, 100.0f, 100.0f));
const QvVector3f s_centre(50.0f, 50.0f, 50.0f);
constexpr int s_size = 128;

// A point of the box's centre plane, right and up in millimetres on the screen, near toward
// the viewer.
QvVector3f at(float right, float up, float near = 0.0f)
{
    return s_centre + s_right * right + s_up * up + s_toViewer * near;
}

struct Mesh {
    std::vector<QvVector3f> vertices;
    std::vector<int> faces;
    std::vector<uint32_t> colours;
    std::vector<QvVector2f> uvs;

    int vertex(const QvVector3f& p, uint32_t colour = 0)
    {
        vertices.push_back(p);
        colours.push_back(colour);
        return static_cast<int>(vertices.size()) - 1;
    }
    void face(int a, int b, int c, int d = -1) { faces.insert(faces.end(), {a, b, c, d}); }
    int numFaces() const { return static_cast<int>(faces.size() / 4); }
};

struct Paint {
    bool colours = false;
    const QvImage* texture = nullptr;
};

bool add(QvSceneRender& render, const Mesh& mesh, Paint paint = {})
{
    return render.addMesh(mesh.vertices.data(), static_cast<int>(mesh.vertices.size()), mesh.faces.data(),
                          mesh.numFaces(), paint.colours ? mesh.colours.data() : nullptr,
                          paint.texture ? mesh.uvs.data() : nullptr, paint.texture);
}

QvImage picture(const Mesh& mesh, Paint paint = {}, int workers = 0, int size = s_size)
{
    QvSceneRender render(size, s_box, workers);
    EXPECT_TRUE(add(render, mesh, paint));
    return render.picture();
}

struct Rgb {
    int r, g, b;
};

Rgb pixelAt(const QvImage& image, int x, int y)
{
    const uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2]};
}

// The pixel that the scene point falls in.
Rgb pixelOf(const QvSceneRender& render, const QvImage& image, const QvVector3f& p)
{
    double x = -1.0, y = -1.0;
    EXPECT_TRUE(render.project(p, x, y));
    return pixelAt(image, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

Rgb pixelOf(const QvImage& image, const QvVector3f& p)
{
    QvSceneRender view(image.width, s_box, 0);
    return pixelOf(view, image, p);
}

bool isBackground(const Rgb& c)
{
    return c.r == QvSceneRender::s_background[0] && c.g == QvSceneRender::s_background[1] &&
           c.b == QvSceneRender::s_background[2];
}

int drawnPixels(const QvImage& image)
{
    int drawn = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            drawn += !isBackground(pixelAt(image, x, y));
    return drawn;
}

void expectAllBackground(const QvImage& image, int size)
{
    ASSERT_EQ(image.width, size);
    ASSERT_EQ(image.height, size);
    ASSERT_EQ(image.rgba.size(), 4u * size * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            ASSERT_TRUE(isBackground(pixelAt(image, x, y))) << x << "," << y;
            ASSERT_EQ(image.pixel(x, y)[3], 255) << x << "," << y;
        }
}

// A square of side 2 h facing the viewer, centred (right, up) on the screen, near toward it.
void square(Mesh& mesh, float right, float up, float h, float near, uint32_t colour = 0)
{
    const int a = mesh.vertex(at(right - h, up - h, near), colour);
    const int b = mesh.vertex(at(right + h, up - h, near), colour);
    const int c = mesh.vertex(at(right + h, up + h, near), colour);
    const int d = mesh.vertex(at(right - h, up + h, near), colour);
    mesh.face(a, b, c, d);
}

// A square of side 2 h about the box's centre facing along the unit normal n.
Mesh squareFacing(QvVector3f n, float h)
{
    QvVector3f side;
    n.findOrthogonalVector(side);
    side.normalize();
    QvVector3f other;
    QvVector3f::cross(other, n, side);
    Mesh mesh;
    const int a = mesh.vertex(s_centre - side * h - other * h), b = mesh.vertex(s_centre + side * h - other * h),
              c = mesh.vertex(s_centre + side * h + other * h), d = mesh.vertex(s_centre - side * h + other * h);
    mesh.face(a, b, c, d);
    return mesh;
}

// Random small triangles over the whole picture, with random colours and texture coordinates.
Mesh randomTriangles(int count, unsigned seed)
{
    std::mt19937 random(seed);
    const auto unit = [&] { return static_cast<float>(random() % 1000003) / 1000003.0f; };
    Mesh mesh;
    for (int k = 0; k < count; ++k) {
        const float r = 130.0f * unit() - 65.0f, u = 130.0f * unit() - 65.0f, n = 60.0f * unit() - 30.0f;
        int corner[3];
        for (int& c : corner) {
            c = mesh.vertex(at(r + 6.0f * unit() - 3.0f, u + 6.0f * unit() - 3.0f, n + 4.0f * unit()),
                            static_cast<uint32_t>(random()) & 0xFFFFFFu);
        }
        mesh.face(corner[0], corner[1], corner[2]);
        for (int c = 0; c < 4; ++c)
            mesh.uvs.push_back(QvVector2f(2.0f * unit(), 2.0f * unit()));
    }
    return mesh;
}

QvImage image2x2(const std::vector<Rgb>& texels)
{
    QvImage image;
    image.width = image.height = 2;
    for (const Rgb& c : texels)
        image.rgba.insert(image.rgba.end(),
                          {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), 255});
    return image;
}

} // namespace

TEST(QvSceneRender, ViewIsTurnedThenSeenFromTheFrontAndAbove)
{
    QvSceneRender render(s_size, s_box, 0);
    double x0, y0, x, y;
    ASSERT_TRUE(render.project(s_centre, x0, y0));
    // The box's centre lands in the picture's centre.
    EXPECT_NEAR(x0, s_size / 2.0, 1e-3);
    EXPECT_NEAR(y0, s_size / 2.0, 1e-3);
    ASSERT_TRUE(render.project(s_centre + s_right * 10.0f, x, y));
    EXPECT_GT(x - x0, 5.0);
    EXPECT_NEAR(y, y0, 1e-4);
    ASSERT_TRUE(render.project(s_centre + s_up * 10.0f, x, y));
    EXPECT_NEAR(x, x0, 1e-4);
    EXPECT_LT(y - y0, -5.0);
    ASSERT_TRUE(render.project(s_centre + s_toViewer * 10.0f, x, y));
    EXPECT_NEAR(x, x0, 1e-4);
    EXPECT_NEAR(y, y0, 1e-4);
    // +X to the right, +Z straight up.
    ASSERT_TRUE(render.project(s_centre + QvVector3f(10.0f, 0.0f, 0.0f), x, y));
    EXPECT_GT(x, x0);
    ASSERT_TRUE(render.project(s_centre + QvVector3f(0.0f, 0.0f, 10.0f), x, y));
    EXPECT_LT(y, y0);
    EXPECT_NEAR(x, x0, 1e-4);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(render.project(QvVector3f(nan, 0.0f, 0.0f), x, y));
}

TEST(QvSceneRender, TheBoxFitsInsideThePictureWithAMargin)
{
    struct Case {
        QvVector3f lo, hi;
    };
    for (const Case& box : {Case{{0, 0, 0}, {100, 100, 100}}, Case{{0, 0, 0}, {200, 20, 0}},
                            Case{{0, 0, 0}, {3, 4, 90}}, Case{{-1, -2, 0}, {0.01f, 0.02f, 0.005f}}}) {
        SCOPED_TRACE(testing::Message() << "box to " << box.hi.x << " " << box.hi.y << " " << box.hi.z);
        // The box's six sides.
        Mesh mesh;
        for (int k = 0; k < 8; ++k)
            mesh.vertex(QvVector3f((k & 1) ? box.hi.x : box.lo.x, (k & 2) ? box.hi.y : box.lo.y,
                                   (k & 4) ? box.hi.z : box.lo.z));
        for (const auto& q :
             {std::vector<int>{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}})
            mesh.face(q[0], q[1], q[2], q[3]);
        QvSceneRender render(s_size, BBox(box.lo, box.hi), 0);
        ASSERT_TRUE(add(render, mesh));
        const QvImage image = render.picture();
        int x0 = s_size, x1 = -1, y0 = s_size, y1 = -1;
        for (int y = 0; y < s_size; ++y)
            for (int x = 0; x < s_size; ++x)
                if (!isBackground(pixelAt(image, x, y))) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, 0);
        const int border = 4;
        EXPECT_GE(x0, border);
        EXPECT_GE(y0, border);
        EXPECT_LT(x1, s_size - border);
        EXPECT_LT(y1, s_size - border);
        EXPECT_GE(std::max(x1 - x0, y1 - y0) + 1, s_size * 85 / 100);
    }
}

TEST(QvSceneRender, ATriangleFacingTheViewerShowsItsColourLit)
{
    Mesh mesh;
    const QvVector3f a = at(-40, -35), b = at(40, -30), c = at(0, 40);
    mesh.face(mesh.vertex(a, 0xFF0000), mesh.vertex(b, 0xFF0000), mesh.vertex(c, 0xFF0000));
    const QvImage image = picture(mesh, {.colours = true});
    const Rgb centroid = pixelOf(image, (a + b + c) * (1.0f / 3.0f));
    // Facing the viewer, the light from the upper left falls at an angle: lit, not saturated.
    EXPECT_GT(centroid.r, 150);
    EXPECT_LT(centroid.r, 255);
    EXPECT_EQ(centroid.g, 0);
    EXPECT_EQ(centroid.b, 0);
    for (const auto& [x, y] : {std::pair{0, 0}, {s_size - 1, 0}, {0, s_size - 1}, {s_size - 1, s_size - 1}})
        EXPECT_TRUE(isBackground(pixelAt(image, x, y))) << x << "," << y;
    for (int y = 0; y < s_size; ++y)
        for (int x = 0; x < s_size; ++x)
            ASSERT_EQ(image.pixel(x, y)[3], 255);

    // Both sides alike: the same triangle wound the other way gives the same picture.
    Mesh flipped = mesh;
    std::swap(flipped.faces[1], flipped.faces[2]);
    EXPECT_EQ(picture(flipped, {.colours = true}).rgba, image.rgba);
}

TEST(QvSceneRender, ClayIsLitFromTheViewersUpperLeft)
{
    const auto brightness = [](const QvVector3f& toward) {
        QvVector3f n = toward;
        n.normalize();
        const QvImage image = picture(squareFacing(n, 30.0f));
        const Rgb c = pixelOf(image, s_centre);
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.g, c.b);
        return c.r;
    };
    const int upperLeft = brightness(s_toViewer + (s_up - s_right) * 0.6f);
    const int facing = brightness(s_toViewer);
    const int lowerRight = brightness(s_toViewer + (s_right - s_up) * 0.6f);
    EXPECT_GT(upperLeft, facing);
    EXPECT_GT(facing, lowerRight);
    // Never brighter than the clay itself, never darker than its ambient share.
    EXPECT_LE(upperLeft, QvSceneRender::s_clay[0]);
    EXPECT_GE(lowerRight, static_cast<int>(QvSceneRender::s_clay[0] * QvSceneRender::s_ambient));
}

TEST(QvSceneRender, TheNearerSurfaceShowsWhicheverComesFirst)
{
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near first" : "far first");
        Mesh mesh;
        if (nearFirst) {
            square(mesh, -8, 0, 20, 15, 0xFF0000);
            square(mesh, 8, 0, 20, -15, 0x0000FF);
        } else {
            square(mesh, 8, 0, 20, -15, 0x0000FF);
            square(mesh, -8, 0, 20, 15, 0xFF0000);
        }
        const QvImage image = picture(mesh, {.colours = true});
        const Rgb overlap = pixelOf(image, at(0, 0)), nearOnly = pixelOf(image, at(-20, 5)),
                  farOnly = pixelOf(image, at(20, -5));
        EXPECT_GT(overlap.r, 150);
        EXPECT_EQ(overlap.b, 0);
        EXPECT_GT(nearOnly.r, 150);
        EXPECT_GT(farOnly.b, 150);
        EXPECT_EQ(farOnly.r, 0);
    }
}

TEST(QvSceneRender, EqualDepthsKeepTheFirst)
{
    // The same square twice, green then red, as few tiles' triangles or as many tiles', the
    // second in the same chunk of faces, a later chunk or a later batch.
    for (float half : {2.0f, 30.0f})
        for (size_t gap : {size_t(0), QvSceneRender::s_chunkFaces + 10, QvSceneRender::s_batchFaces + 10}) {
            SCOPED_TRACE(testing::Message() << "half side " << half << ", " << gap << " faces between");
            Mesh mesh;
            square(mesh, 0, 0, half, 0, 0x00FF00);
            for (size_t k = 0; k < gap; ++k)
                mesh.face(0, 0, 0);
            square(mesh, 0, 0, half, 0, 0xFF0000);
            const QvImage image = picture(mesh, {.colours = true}, 3);
            const Rgb c = pixelOf(image, at(0.3f, -0.2f));
            EXPECT_GT(c.g, 150);
            EXPECT_EQ(c.r, 0);
        }
}

// Texture coordinates as exported (QvTexCoord::exported): u to the right and v up on the square
// show the image upright, its top row (row 0) at the top. In the mesh file's convention the
// corners bottom-left, bottom-right, top-right, top-left are (1, 1), (0, 1), (0, 0), (1, 0).
TEST(QvSceneRender, ATextureShowsUprightWithExportedCoordinates)
{
    const QvImage texture = image2x2({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}});
    Mesh mesh;
    square(mesh, 0, 0, 30, 0, 0xFFFFFF);
    mesh.uvs = {QvVector2f(1, 1), QvVector2f(0, 1), QvVector2f(0, 0), QvVector2f(1, 0)};
    // The texture wins over the colours given with it.
    for (bool colours : {false, true}) {
        SCOPED_TRACE(colours ? "with colours" : "without colours");
        const QvImage image = picture(mesh, {.colours = colours, .texture = &texture});
        const Rgb topLeft = pixelOf(image, at(-15, 15)), topRight = pixelOf(image, at(15, 15)),
                  bottomLeft = pixelOf(image, at(-15, -15)), bottomRight = pixelOf(image, at(15, -15));
        EXPECT_TRUE(topLeft.r > 150 && topLeft.g == 0 && topLeft.b == 0);
        EXPECT_TRUE(topRight.r == 0 && topRight.g > 150 && topRight.b == 0);
        EXPECT_TRUE(bottomLeft.r == 0 && bottomLeft.g == 0 && bottomLeft.b > 150);
        EXPECT_TRUE(bottomRight.r > 150 && bottomRight.g > 150 && bottomRight.b == 0);
    }
}

TEST(QvSceneRender, TextureCoordinatesAreInterpolatedOverEachHalfOfAQuad)
{
    // Texel (i, j) is red 32 i + 16, green 32 j + 16: the colour tells the texel.
    QvImage texture;
    texture.width = texture.height = 8;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
            texture.rgba.insert(texture.rgba.end(),
                                {static_cast<uint8_t>(32 * i + 16), static_cast<uint8_t>(32 * j + 16), 0, 255});
    Mesh mesh;
    square(mesh, 0, 0, 40, 0);
    // Exported coordinates of the corners, no two halves alike.
    const QvVector2f exported[4] = {{0.1f, 0.2f}, {0.9f, 0.05f}, {0.7f, 0.95f}, {0.05f, 0.6f}};
    for (const QvVector2f& uv : exported)
        mesh.uvs.push_back(QvVector2f(1.0f - uv.x, 1.0f - uv.y));
    QvSceneRender render(256, s_box, 2);
    ASSERT_TRUE(add(render, mesh, {.texture = &texture}));
    const QvImage image = render.picture();
    // The light on the square, from the clay it shows without the texture.
    const float light = pixelOf(render, picture(mesh, {}, 0, 256), at(0, 0)).r / float(QvSceneRender::s_clay[0]);
    int checked = 0;
    for (const auto& half : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}})
        for (int a = 1; a < 10; ++a)
            for (int b = 1; a + b < 10; ++b) {
                const float l1 = a / 10.0f, l2 = b / 10.0f, l0 = 1.0f - l1 - l2;
                const int* f = mesh.faces.data();
                const QvVector3f p =
                    mesh.vertices[f[half[0]]] * l0 + mesh.vertices[f[half[1]]] * l1 + mesh.vertices[f[half[2]]] * l2;
                const QvVector2f uv = exported[half[0]] * l0 + exported[half[1]] * l1 + exported[half[2]] * l2;
                // Away from the texels' borders, which a pixel may straddle.
                const auto nearBorder = [](float t) { return std::fabs(8.0f * t - std::round(8.0f * t)) < 0.15f; };
                if (nearBorder(uv.x) || nearBorder(uv.y))
                    continue;
                const uint8_t* texel = texture.texel(uv);
                const Rgb c = pixelOf(render, image, p);
                EXPECT_NEAR(c.r, light * texel[0], 3) << "uv " << uv.x << " " << uv.y;
                EXPECT_NEAR(c.g, light * texel[1], 3) << "uv " << uv.x << " " << uv.y;
                ++checked;
            }
    EXPECT_GT(checked, 30);
}

TEST(QvSceneRender, VertexColoursBlendAcrossTheTriangle)
{
    Mesh mesh;
    const QvVector3f a = at(-40, -35), b = at(40, -35), c = at(0, 40);
    mesh.face(mesh.vertex(a, 0xFF0000), mesh.vertex(b, 0x00FF00), mesh.vertex(c, 0x0000FF));
    const QvImage image = picture(mesh, {.colours = true});
    const auto near = [](const QvVector3f& corner, const QvVector3f& o1, const QvVector3f& o2) {
        return corner * 0.9f + o1 * 0.05f + o2 * 0.05f;
    };
    const Rgb ra = pixelOf(image, near(a, b, c)), gb = pixelOf(image, near(b, a, c)),
              bc = pixelOf(image, near(c, a, b));
    EXPECT_TRUE(ra.r > 120 && ra.g < 25 && ra.b < 25);
    EXPECT_TRUE(gb.g > 120 && gb.r < 25 && gb.b < 25);
    EXPECT_TRUE(bc.b > 120 && bc.r < 25 && bc.g < 25);
    // At the centroid a third of each, lit alike.
    const Rgb mid = pixelOf(image, (a + b + c) * (1.0f / 3.0f));
    EXPECT_GT(mid.r, 40);
    EXPECT_LT(mid.r, 80);
    EXPECT_NEAR(mid.g, mid.r, 3);
    EXPECT_NEAR(mid.b, mid.r, 3);
    // Halfway along an edge, half of each end.
    const Rgb half = pixelOf(image, (a + b) * 0.5f + (c - (a + b) * 0.5f) * 0.02f);
    EXPECT_GT(half.r, 70);
    EXPECT_NEAR(half.g, half.r, 12);
    EXPECT_LT(half.b, 12);
}

TEST(QvSceneRender, AQuadIsSplitAlongItsFirstAndThirdCorners)
{
    // A dart: its third corner bends in, so only the split a, b, c and a, c, d draws its shape.
    Mesh mesh;
    mesh.face(mesh.vertex(at(-30, -30)), mesh.vertex(at(30, -30)), mesh.vertex(at(-12, -12)), mesh.vertex(at(-30, 30)));
    QvSceneRender render(s_size, s_box, 0);
    ASSERT_TRUE(add(render, mesh));
    const QvImage image = render.picture();
    EXPECT_FALSE(isBackground(pixelOf(render, image, at(10, -25))));
    EXPECT_FALSE(isBackground(pixelOf(render, image, at(-25, 10))));
    EXPECT_TRUE(isBackground(pixelOf(render, image, at(-3, -3))));
}

TEST(QvSceneRender, AFinelyDividedSquareDrawsAsTheSquare)
{
    // Turned in the screen's plane so that no edge runs along the samples' rows or columns.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const auto corner = [&](float x, float y) { return at(c * x - s * y, s * x + c * y); };
    Mesh coarse;
    coarse.face(coarse.vertex(corner(-30, -30)), coarse.vertex(corner(30, -30)), coarse.vertex(corner(30, 30)),
                coarse.vertex(corner(-30, 30)));
    // 200 x 200 quads, each smaller than a sample, in quads and triangles.
    const int n = 200;
    Mesh fine;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            fine.vertex(corner(-30.0f + 60.0f * i / n, -30.0f + 60.0f * j / n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, d = a + n + 1, e = d + 1;
            if ((i + j) % 2)
                fine.face(a, b, e, d);
            else {
                fine.face(a, b, d);
                fine.face(b, e, d);
            }
        }
    const QvImage whole = picture(coarse), divided = picture(fine, {}, 3);
    ASSERT_GT(drawnPixels(whole), 2000);
    // Only where a divided edge's corners snap off its line, and in the light's last bit.
    int differ = 0;
    for (size_t k = 0; k < whole.rgba.size(); ++k)
        differ += std::abs(whole.rgba[k] - divided.rgba[k]) > 2;
    EXPECT_LE(differ, 8);
}

TEST(QvSceneRender, SlantedEdgesAreAntiAliased)
{
    Mesh mesh;
    // The left edge rises at about 70 degrees, the right at about 30.
    mesh.face(mesh.vertex(at(-30, -35)), mesh.vertex(at(45, -35)), mesh.vertex(at(-10, 20)));
    const QvImage image = picture(mesh);
    const Rgb inside = pixelOf(image, at(-5, -20));
    ASSERT_FALSE(isBackground(inside));
    int rows = 0, blended = 0, levels = 0;
    std::vector<bool> seen(256, false);
    for (int y = 0; y < s_size; ++y) {
        bool crossed = false, mixed = false;
        for (int x = 0; x < s_size; ++x) {
            const Rgb c = pixelAt(image, x, y);
            if (isBackground(c))
                continue;
            crossed = true;
            const int blue = c.b;
            if (blue > inside.b && blue < QvSceneRender::s_background[2]) {
                mixed = true;
                levels += !seen[blue];
                seen[blue] = true;
            }
        }
        rows += crossed;
        blended += mixed;
    }
    ASSERT_GT(rows, 20);
    EXPECT_GE(blended, rows * 9 / 10);
    // Partial coverage in steps, not one blend colour.
    EXPECT_GE(levels, 3);
}

TEST(QvSceneRender, TheBytesAreTheSameWhateverTheWorkers)
{
    // More faces than a batch holds, over every tile of the picture.
    const Mesh coloured = randomTriangles(static_cast<int>(QvSceneRender::s_batchFaces) + 20000, 7);
    const Mesh textured = randomTriangles(20000, 8);
    const QvImage texture = image2x2({{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {250, 250, 10}});
    const auto draw = [&](int workers) {
        QvSceneRender render(256, s_box, workers);
        EXPECT_TRUE(add(render, coloured, {.colours = true}));
        EXPECT_TRUE(add(render, textured, {.texture = &texture}));
        return render.picture();
    };
    const QvImage alone = draw(0);
    EXPECT_GT(drawnPixels(alone), 256 * 256 / 2);
    for (int workers : {1, 2, 7})
        EXPECT_EQ(draw(workers).rgba, alone.rgba) << workers << " workers";
}

TEST(QvSceneRender, MeshesAddedInTurnDrawAsOne)
{
    const Mesh whole = randomTriangles(3000, 11);
    Mesh first, second;
    const size_t half = whole.faces.size() / 2;
    first.vertices = whole.vertices;
    first.faces.assign(whole.faces.begin(), whole.faces.begin() + half);
    second.vertices = whole.vertices;
    second.faces.assign(whole.faces.begin() + half, whole.faces.end());
    QvSceneRender render(s_size, s_box, 3);
    ASSERT_TRUE(add(render, first));
    ASSERT_TRUE(add(render, second));
    EXPECT_EQ(render.picture().rgba, picture(whole).rgba);
}

TEST(QvSceneRender, FacesInBatchesDrawAsTheWholeMesh)
{
    // The vertices once, then the faces a batch at a time with their colours and coordinates.
    const Mesh whole = randomTriangles(static_cast<int>(2 * QvSceneRender::s_batchFaces) + 500, 13);
    const QvImage texture = image2x2({{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {250, 250, 10}});
    Mesh textured = whole;
    textured.uvs.resize(whole.faces.size());
    for (size_t i = 0; i < textured.uvs.size(); ++i)
        textured.uvs[i] = QvVector2f(static_cast<float>(i % 7) / 7.0f, static_cast<float>(i % 5) / 5.0f);
    for (const Paint paint : {Paint{.colours = true}, Paint{.texture = &texture}}) {
        QvSceneRender render(s_size, s_box, 3);
        ASSERT_TRUE(render.setVertices(textured.vertices.data(), static_cast<int>(textured.vertices.size())));
        const size_t batch = QvSceneRender::s_batchFaces;
        for (size_t first = 0; first < static_cast<size_t>(textured.numFaces()); first += batch) {
            const int n = static_cast<int>(std::min(batch, static_cast<size_t>(textured.numFaces()) - first));
            ASSERT_TRUE(render.addFaces(textured.faces.data() + 4 * first, n,
                                        paint.colours ? textured.colours.data() : nullptr,
                                        paint.texture ? textured.uvs.data() + 4 * first : nullptr, paint.texture));
        }
        EXPECT_EQ(render.picture().rgba, picture(textured, paint, 2).rgba) << (paint.texture ? "textured" : "coloured");
    }
}

TEST(QvSceneRender, BadCornersAndIndicesAreLeftOut)
{
    Mesh good;
    good.face(good.vertex(at(-30, -30), 0x00FF00), good.vertex(at(30, -30), 0x00FF00),
              good.vertex(at(0, 30), 0x00FF00));
    const QvImage expected = picture(good, {.colours = true});
    ASSERT_GT(drawnPixels(expected), 100);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Mesh bad = good;
    const int n = bad.vertex(QvVector3f(nan, 50, 50), 0xFF0000);
    const int i = bad.vertex(QvVector3f(50, inf, 50), 0xFF0000);
    const int m = bad.vertex(QvVector3f(50, 50, -inf), 0xFF0000);
    const int far = bad.vertex(QvVector3f(1e30f, -1e30f, 50), 0xFF0000);
    const int o = bad.vertex(at(-20, 20, 40), 0xFF0000);
    const int p = bad.vertex(at(20, 20, 40), 0xFF0000);
    const int count = static_cast<int>(bad.vertices.size());
    bad.face(o, p, n);
    bad.face(n, i, m); // every corner bad
    bad.face(n, i, m, far);
    bad.face(o, i, p);
    bad.face(m, o, p);
    bad.face(o, p, far);
    bad.face(o, p, count);
    bad.face(o, p, -2);
    bad.face(-1, o, p);
    bad.face(o, p, std::numeric_limits<int>::min());
    bad.face(o, p, 0, count + 5); // a quad whose fourth corner is outside
    bad.face(o, o, o);            // no area
    bad.face(o, p, p, o);
    QvSceneRender render(s_size, s_box, 2);
    ASSERT_TRUE(add(render, bad, {.colours = true}));
    EXPECT_EQ(render.picture().rgba, expected.rgba);

    // Texture coordinates that are not finite read texel 0 of each axis (v 0: the bottom row); a
    // texture shorter than its size says is not used.
    const QvImage texture = image2x2({{255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 0, 0}});
    Mesh uvs = good;
    uvs.uvs.assign(4, QvVector2f(nan, inf));
    const Rgb c = pixelOf(picture(uvs, {.texture = &texture}), at(0, -10));
    EXPECT_TRUE(c.b > 150 && c.r == 0 && c.g == 0);
    QvImage shortTexture = texture;
    shortTexture.rgba.resize(12);
    uvs.uvs.assign(4, QvVector2f(0.5f, 0.5f));
    EXPECT_EQ(picture(uvs, {.texture = &shortTexture}).rgba, picture(good).rgba);

    // Missing arrays.
    QvSceneRender other(s_size, s_box, 0);
    EXPECT_FALSE(other.addMesh(nullptr, 3, good.faces.data(), 1, nullptr, nullptr, nullptr));
    EXPECT_FALSE(other.addMesh(good.vertices.data(), 3, nullptr, 1, nullptr, nullptr, nullptr));
    EXPECT_TRUE(other.addMesh(nullptr, 0, good.faces.data(), 1, nullptr, nullptr, nullptr));
    EXPECT_TRUE(other.addMesh(good.vertices.data(), -4, good.faces.data(), 1, nullptr, nullptr, nullptr));
    EXPECT_TRUE(other.addMesh(good.vertices.data(), 3, good.faces.data(), -1, nullptr, nullptr, nullptr));
    EXPECT_TRUE(other.addMesh(nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr));
    expectAllBackground(other.picture(), s_size);
}

TEST(QvSceneRender, AnEmptySceneIsTheBackground)
{
    for (int size : {1, 7, QvSceneRender::s_thumbnailSize}) {
        SCOPED_TRACE(size);
        QvSceneRender render(size, s_box, 4);
        expectAllBackground(render.picture(), size);
    }
}

TEST(QvSceneRender, BadSizesAndBoxesGiveNoPictureOrTheBackground)
{
    Mesh mesh;
    square(mesh, 0, 0, 20, 0);
    for (int size : {0, -3, QvSceneRender::s_maxSize + 1, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(size);
        QvSceneRender render;
        EXPECT_FALSE(render.begin(size, s_box, 2));
        EXPECT_FALSE(add(render, mesh));
        QvImage image;
        image.width = 3;
        EXPECT_FALSE(render.finish(image));
        EXPECT_TRUE(image.empty());
        EXPECT_TRUE(image.rgba.empty());
    }
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const BBox& box :
         {BBox(), BBox(QvVector3f(0, nan, 0), QvVector3f(1, 1, 1)), BBox(QvVector3f(0, 0, 0), QvVector3f(1, inf, 1)),
          BBox(QvVector3f(0, 0, 1), QvVector3f(1, 1, 0))}) {
        QvSceneRender render;
        EXPECT_FALSE(render.begin(32, box, 0));
        EXPECT_FALSE(add(render, mesh));
        expectAllBackground(render.picture(), 32);
    }
    // A box of zero size is a scene all the same.
    QvSceneRender point;
    EXPECT_TRUE(point.begin(32, BBox(s_centre, s_centre), 0));
    EXPECT_TRUE(add(point, mesh));
    EXPECT_GT(drawnPixels(point.picture()), 0);
}

TEST(QvSceneRender, BeginStartsAFreshPicture)
{
    Mesh mesh;
    square(mesh, 0, 0, 20, 0);
    QvSceneRender render(s_size, s_box, 0);
    ASSERT_TRUE(add(render, mesh));
    ASSERT_GT(drawnPixels(render.picture()), 0);
    ASSERT_TRUE(render.begin(64, s_box, 0));
    expectAllBackground(render.picture(), 64);
}
