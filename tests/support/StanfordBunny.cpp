/*
 * Turns the bunny package's JavaScript into an Orv file without running it. The script is read as
 * plain text, the numbers of its positions and cells literals are picked out, and their counts are
 * checked before they are grouped in threes into points and faces. OrvFileBuilder then writes both
 * blocks and the end block. A failure at any of these steps returns false with the reason in why.
 */
#include "StanfordBunny.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "OrvFileBuilder.h"
#include "TempDir.h"

namespace {

// The numbers of the array literal that follows name= in the package's script.
std::vector<double> arrayOf(const std::string& script, const std::string& name)
{
    std::vector<double> numbers;
    const size_t start = script.find(name + "=[");
    if (start == std::string::npos)
        return numbers;
    // The literal ends at the next statement, with or without a semicolon.
    const size_t end = std::min(script.find(';', start), script.find("exports.", start + 1));
    // Starts at the opening bracket, just past name and "=". Where strtod finds no number, as at a
    // bracket or comma, the loop moves on one character, so nested triples come out as one flat
    // list.
    const char* p = script.c_str() + start + name.size() + 1;
    const char* const stop = script.c_str() + (end == std::string::npos ? script.size() : end);
    while (p < stop) {
        char* next = nullptr;
        const double v = std::strtod(p, &next);
        if (next == p) {
            ++p;
            continue;
        }
        numbers.push_back(v);
        p = next;
    }
    return numbers;
}

} // namespace

std::string StanfordBunny::script()
{
    const char* dir = std::getenv("QV_BUNNY_DIR");
    return std::string(dir && *dir ? dir : QV_BUNNY_DIR) + "/node_modules/bunny/index.js";
}

bool StanfordBunny::writeOrv(const std::string& path, std::string& why)
{
    const std::string text = TempDir::read(script());
    if (text.empty()) {
        why = "no bunny at " + script() + " (run tests/fetch_bunny.sh DEST)";
        return false;
    }
    const std::vector<double> positions = arrayOf(text, "exports.positions");
    const std::vector<double> cells = arrayOf(text, "exports.cells");
    // A literal that was not found comes back empty and is refused here; the exact counts also
    // guarantee whole triples for the loops below.
    if (positions.size() != 3u * 1839 || cells.size() != 3u * 3674) {
        why = script() + " does not hold the bunny's 1839 vertices and 3674 triangles";
        return false;
    }
    std::vector<QvVector3f> points;
    for (size_t i = 0; i < positions.size(); i += 3)
        points.push_back(QvVector3f(static_cast<float>(positions[i]), static_cast<float>(positions[i + 1]),
                                    static_cast<float>(positions[i + 2])));
    std::vector<std::array<int32_t, 4>> faces;
    for (size_t i = 0; i < cells.size(); i += 3)
        faces.push_back({static_cast<int32_t>(cells[i]), static_cast<int32_t>(cells[i + 1]),
                         static_cast<int32_t>(cells[i + 2]), -1});
    // The builder is a temporary that lives until the whole condition is evaluated, so the
    // references its methods return stay valid along the chain.
    if (!OrvFileBuilder().points(points).face4(faces).end().writeTo(path)) {
        why = "cannot write " + path;
        return false;
    }
    return true;
}
