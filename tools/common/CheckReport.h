// CheckReport: the print check's figures as both tools print them: a table row per mesh, then
// the scene one figure a line ("open edges: 0"), so that scripts and people read the same text.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "QvMeshCheck.h"
#include "QvMeshRepair.h"

class CheckReport {
public:
    static void printHeader(FILE* out)
    {
        std::fprintf(out, "%10s %7s %6s %12s %8s %10s %12s %14s %14s  %-9s  %s\n", "triangles", "shells", "open",
                     "non-manifold", "flipped", "degenerate", "intersecting", "volume", "area", "printable", "mesh");
    }

    static void printRow(FILE* out, const QvMeshCheck::Figures& f, const std::string& name)
    {
        std::fprintf(out, "%10llu %7llu %6llu %12llu %8llu %10llu %12llu %14s %14.7g  %-9s  %s\n", ull(f.triangles),
                     ull(f.shells), ull(f.openEdges), ull(f.nonManifoldEdges), ull(f.flippedEdges),
                     ull(f.degenerateTriangles), ull(f.selfIntersectingTriangles), volume(f).c_str(), f.area,
                     f.printable() ? "yes" : "no", name.c_str());
    }

    // The box line only where the box is known.
    static void printScene(FILE* out, const QvMeshCheck::Figures& f, bool withBox)
    {
        std::fprintf(out, "triangles: %llu\n", ull(f.triangles));
        std::fprintf(out, "shells: %llu\n", ull(f.shells));
        std::fprintf(out, "open edges: %llu\n", ull(f.openEdges));
        std::fprintf(out, "non-manifold edges: %llu\n", ull(f.nonManifoldEdges));
        std::fprintf(out, "flipped edges: %llu\n", ull(f.flippedEdges));
        std::fprintf(out, "degenerate triangles: %llu\n", ull(f.degenerateTriangles));
        std::fprintf(out, "self-intersecting triangles: %llu\n", ull(f.selfIntersectingTriangles));
        std::fprintf(out, "volume: %s\n", volume(f).c_str());
        std::fprintf(out, "area: %.7g\n", f.area);
        if (withBox && f.box.isInitialized())
            std::fprintf(out, "box: (%g, %g, %g) - (%g, %g, %g)\n", f.box.m_min.x, f.box.m_min.y, f.box.m_min.z,
                         f.box.m_max.x, f.box.m_max.y, f.box.m_max.z);
        // As slicers see a file: degenerate and self-intersecting triangles print, with a warning.
        const unsigned reasons = f.reasons();
        const std::string warned = warnings(f);
        if (reasons == 0) {
            std::fprintf(out, "printable: yes%s%s\n", warned.empty() ? "" : ", with warnings: ", warned.c_str());
            return;
        }
        std::string text;
        for (unsigned bit = 1; bit & QvMeshCheck::s_allReasons; bit <<= 1)
            if (reasons & bit)
                text += (text.empty() ? "" : ", ") + std::string(QvMeshCheck::describe(QvMeshCheck::Reason(bit)));
        std::fprintf(out, "printable: no\nreasons: %s\n", text.c_str());
        if (!warned.empty())
            std::fprintf(out, "warnings: %s\n", warned.c_str());
    }

    // "3 degenerate triangles, 12 self-intersecting triangles"; empty without warnings.
    static std::string warnings(const QvMeshCheck::Figures& f)
    {
        std::string text;
        const auto add = [&text](uint64_t n, const char* what) {
            if (n > 0)
                text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        add(f.degenerateTriangles, "degenerate triangle");
        add(f.selfIntersectingTriangles, "self-intersecting triangle");
        return text;
    }

    // An open mesh has no volume: "n/a".
    static std::string volume(const QvMeshCheck::Figures& f)
    {
        if (std::isnan(f.volume))
            return "n/a";
        char text[32];
        std::snprintf(text, sizeof text, "%.7g", f.volume);
        return text;
    }

    // What a repair did, one count a line ("holes filled: 1"), before the figures it led to.
    static void printRepair(FILE* out, const QvMeshRepair::Counts& c)
    {
        std::fprintf(out, "vertices welded: %llu\n", ull(c.welded));
        std::fprintf(out, "degenerate triangles removed: %llu\n", ull(c.degenerate));
        std::fprintf(out, "duplicate triangles removed: %llu\n", ull(c.duplicates));
        std::fprintf(out, "non-manifold splits: %llu\n", ull(c.splits));
        std::fprintf(out, "triangles turned: %llu\n", ull(c.turned));
        std::fprintf(out, "holes filled: %llu\n", ull(c.holes));
        std::fprintf(out, "triangles added: %llu\n", ull(c.added));
    }

    // A row for each file that check(file, figures) reads (it tells why of those it cannot), lead
    // and the header before the first, then the files' sum as the scene. The exit status: 0 when
    // every file was read and the scene is printable, 1 otherwise.
    template <class Check>
    static int printFiles(FILE* out, const std::vector<std::string>& files, const char* lead, Check check)
    {
        QvMeshCheck::Figures scene;
        bool allRead = true;
        bool header = false;
        for (const std::string& file : files) {
            QvMeshCheck::Figures figures;
            if (!check(file, figures)) {
                allRead = false;
                continue;
            }
            if (!header) {
                std::fputs(lead, out);
                printHeader(out);
            }
            header = true;
            printRow(out, figures, file);
            scene.add(figures);
        }
        if (!header)
            return 1;
        std::fputc('\n', out);
        printScene(out, scene, true);
        return allRead && scene.printable() ? 0 : 1;
    }

private:
    static unsigned long long ull(uint64_t n) { return static_cast<unsigned long long>(n); }
};
