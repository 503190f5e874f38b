// CheckAllUtils: reads each declared file whole, places its points and checks its faces.
#include "CheckAllUtils.h"

#include <cstdint>
#include <cstring>

#include "ExportAllUtils.h"
#include "QvLogServer.h"
#include "QvMeshCheck.h"
#include "QvThreadPool.h"
#include "STLPlugin_Impl.h"

namespace {

// The count is clamped to int32 before its four bytes are copied; memcpy lets the caller's char
// block have any alignment.
void putCount(char* block, int offset, uint64_t count)
{
    const int32_t value = CheckAllUtils::saturated(count);
    std::memcpy(block + offset, &value, 4);
}

void putFloat(char* block, int offset, double value)
{
    const float f = static_cast<float>(value);
    std::memcpy(block + offset, &f, 4);
}

} // namespace

float CheckAllUtils::checkAllDeclaredOrv(double value, char* mem1, int mem1Size, char* mem2, int mem2Size)
{
    QvLogServer::printLine("CheckAllDeclaredOrv called : %f", value);
    const QvArray<QvString>& names = getDeclaredOrvFileNames();
    const int count = static_cast<int>(names.size());
    // The negated range test also rejects NaN, and it runs before the cast to int, so the cast
    // only sees values from 0 to count. A fraction such as 2.5 fails the last comparison.
    if (!mem1 || mem1Size < s_blockSize || !(value >= 0.0 && value <= count) || value != static_cast<int>(value))
        return -1.0f;
    // Value 0 gives -1, which selects every file; value 3 gives index 2.
    const int only = static_cast<int>(value) - 1;

    // The matrix comes from the box of all declared files, even when one is checked, so that file
    // keeps its place in the whole scene.
    const QvMatrix4f matrix = placementMatrix();
    const int workers = STLPlugin_Impl::exportWorkers(QvMeshCheck::s_workersThatPay);
    QvThreadPool pool(workers);
    QvMeshCheck checker(workers);
    QvMeshCheck::Figures scene;
    bool anyRead = false;
    // Cleared before the loop so that counts from an earlier call do not carry over.
    STLPlugin_Impl::s_repairCounts = QvMeshRepair::Counts();
    for (int i = 0; i < count; ++i) {
        if (only >= 0 && i != only)
            continue;
        // Fresh for each file, so a file that fails adds nothing to the scene.
        QvMeshCheck::Figures figures;
        if (!checker.checkOrvFile(names[i], &matrix, figures, &getDeclaredMeshStages()))
            continue;
        scene.add(figures);
        anyRead = true;
    }
    // Must stay ahead of the first write: a result of -1 promises an untouched block.
    if (!anyRead)
        return -1.0f;
    putCount(mem1, s_triangles, scene.triangles);
    putCount(mem1, s_shells, scene.shells);
    putCount(mem1, s_openEdges, scene.openEdges);
    putCount(mem1, s_nonManifoldEdges, scene.nonManifoldEdges);
    putCount(mem1, s_flippedEdges, scene.flippedEdges);
    putCount(mem1, s_degenerateTriangles, scene.degenerateTriangles);
    putFloat(mem1, s_volume, scene.volume);
    putFloat(mem1, s_area, scene.area);
    if (mem1Size >= s_fullBlockSize)
        putCount(mem1, s_selfIntersectingTriangles, scene.selfIntersectingTriangles);
    if (STLPlugin_Impl::s_repair && mem2 && mem2Size >= s_repairBlockSize) {
        const QvMeshRepair::Counts& r = STLPlugin_Impl::s_repairCounts;
        // The array order is the block's layout: entry k lands at byte 4 * k, so the last, added,
        // fills bytes 24 to 27.
        const uint64_t counts[] = {r.welded, r.degenerate, r.duplicates, r.splits, r.turned, r.holes, r.added};
        for (int k = 0; k < 7; ++k)
            putCount(mem2, 4 * k, counts[k]);
    }
    return scene.printable() ? 1.0f : 0.0f;
}
