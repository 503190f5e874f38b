// OrvReadersFuzz: every Orv reader, and orvtool's diagnosis, on arbitrary bytes given as a file.
//
// Beyond what the sanitizers catch, it aborts when a reader breaks its contract: a failure
// that leaves data in an output, arrays longer than the file could hold, face and texture
// coordinate arrays that are not four per face, or a colour block that does not survive being
// written and read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "OrvInfo.h"
#include "QvLogServer.h"
#include "QvOrvIO.h"
#include "QvOrvSource.h"

namespace {

// Files in memory, created once and reused by each run. The readers take paths, not descriptors,
// so both are reached through the paths kept below.
int s_input = -1;
int s_output = -1;
QvString s_inputPath;
QvString s_outputPath;
FILE* s_devNull = nullptr;

using QvFuzz::check;

// On Linux, opening this path opens the memory file afresh with its own offset, so each reader
// starts at byte 0 whatever was read before. It works only while fd stays open.
QvString pathOf(int fd)
{
    return QvString(("/proc/self/fd/" + std::to_string(fd)).c_str());
}

// An output that already holds three elements. A reader that fails without clearing it is caught
// by the empty() checks, and as three is no multiple of four, leftover faces or uvs break the
// four-per-face checks too.
template <class T>
QvArray<T> stale()
{
    return QvArray<T>(3);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_input = memfd_create("orv-input", 0);
    s_output = memfd_create("orv-output", 0);
    s_devNull = std::fopen("/dev/null", "w");
    if (s_input < 0 || s_output < 0 || !s_devNull) {
        std::perror("fuzz set-up");
        std::exit(1);
    }
    s_inputPath = pathOf(s_input);
    s_outputPath = pathOf(s_output);
    QvLogServer::setObserver(&QvFuzz::discardLogLine);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Emptied first, so that a shorter input does not keep the tail of the one before. An empty
    // input skips the write and leaves a file of zero bytes.
    if (ftruncate(s_input, 0) != 0 || (size > 0 && pwrite(s_input, data, size, 0) != static_cast<ssize_t>(size)))
        std::abort();
    const QvString& path = s_inputPath;
    QvOrvIO io;

    auto vertices = stale<QvVector3f>();
    auto faces = stale<int>();
    auto uvs = stale<QvVector2f>();
    auto mask = stale<unsigned char>();
    auto mrgb = stale<uint32_t>();
    // Starts true, and the box below starts initialized, so that a failing reader has to reset
    // them to pass its check.
    bool hasUV4 = true;
    BBox box(QvVector3f(-1, -1, -1), QvVector3f(1, 1, 1));

    // Nothing read can be longer than the file.
    const auto fits = [&](size_t bytes) { return bytes <= size; };

    bool ok = io.readVertexBloc(path, vertices);
    check(ok || vertices.empty(), "readVertexBloc failed with vertices");
    // A vertex is three floats, 12 bytes, so a 100-byte input can give 8 vertices (96 bytes) but
    // not 9. Face indices count 4 bytes each and texture coordinates 8.
    check(fits(vertices.size() * 12), "readVertexBloc read more than the file");

    ok = io.readFace4Bloc(path, faces, hasUV4);
    check(ok || (faces.empty() && !hasUV4), "readFace4Bloc failed with outputs");
    check(faces.size() % 4 == 0 && fits(faces.size() * 4), "readFace4Bloc faces");

    ok = io.readUV4Bloc(path, uvs);
    check(ok || uvs.empty(), "readUV4Bloc failed with uvs");
    check(uvs.size() % 4 == 0 && fits(uvs.size() * 8), "readUV4Bloc uvs");

    ok = io.readMaskBloc(path, mask);
    check(ok || mask.empty(), "readMaskBloc failed with a mask");
    check(fits(mask.size()), "readMaskBloc read more than the file");

    // The arrays are reused from the calls above and may hold their results, so a failure here
    // must clear real data, not just the stale elements.
    ok = io.readVertexAndFace4Blocs(path, vertices, faces);
    check(ok || (vertices.empty() && faces.empty()), "readVertexAndFace4Blocs failed with outputs");
    check(faces.size() % 4 == 0 && fits(vertices.size() * 12 + faces.size() * 4), "readVertexAndFace4Blocs sizes");

    // The points and faces read in pieces are exactly what the arrays hold.
    {
        using Array = QvMeshSource::Array;
        QvOrvSource source;
        QvArray<QvVector3f> gotPoints;
        QvArray<int> gotFaces;
        const bool opened = source.openPointsAndFaces(path);
        // Short-circuits: the faces are asked for only once the file has opened and all the points
        // have been delivered.
        const bool whole = opened &&
                           source.forEachPiece<QvVector3f>(
                               Array::points, QvOrvIO::s_streamPiece,
                               [&](const QvVector3f* p, int n) { gotPoints.insert(gotPoints.end(), p, p + n); }) &&
                           source.forEachPiece<int>(Array::faces, QvOrvIO::s_streamPiece, [&](const int* f, int n) {
                               // For faces, n counts faces rather than ints: a piece of 2 faces
                               // brings 8 indices. For points, n is the number of elements itself.
                               gotFaces.insert(gotFaces.end(), f, f + 4 * n);
                           });
        // ok is still the result of readVertexAndFace4Blocs, so both ways of reading must accept
        // and refuse the same files. After a refusal the contents are not compared, since some
        // pieces may have arrived before the failure.
        check(whole == ok, "points and faces in pieces: result");
        // Compared as bytes: the points may be NaN.
        check(!ok || (gotPoints.size() == vertices.size() && gotFaces == faces &&
                      (vertices.empty() || std::memcmp(gotPoints.data(), vertices.data(), 12 * vertices.size()) == 0)),
              "points and faces in pieces");
    }

    ok = io.readVtxFace4AndUV4Blocs(path, vertices, faces, uvs);
    check(ok || (vertices.empty() && faces.empty() && uvs.empty()), "readVtxFace4AndUV4Blocs failed with outputs");
    check(faces.size() % 4 == 0 && uvs.size() % 4 == 0, "readVtxFace4AndUV4Blocs sizes");

    ok = io.readVtxFace4UV4AndMRGBBlocs(path, vertices, faces, uvs, mrgb);
    check(ok || (vertices.empty() && faces.empty() && uvs.empty() && mrgb.empty()),
          "readVtxFace4UV4AndMRGBBlocs failed with outputs");
    // The four arrays are summed, not tested one by one, so blocks that claim the same bytes twice
    // are caught as well.
    check(fits(vertices.size() * 12 + faces.size() * 4 + uvs.size() * 8 + mrgb.size() * 4),
          "readVtxFace4UV4AndMRGBBlocs read more than the file");

    ok = io.readBBox(path, box);
    check(ok || !box.isInitialized(), "readBBox failed with a box");

    ok = io.readMRGBBloc(path, mrgb);
    check(ok || mrgb.empty(), "readMRGBBloc failed with words");
    // Only words that were read go on to be written. The conversion must give one colour for each
    // word, and the words must come back equal from the second memory file, into an array that
    // starts stale so old contents cannot pass for a result.
    if (ok) {
        QvArray<QvVector3f> colors;
        QvOrvIO::convertMRGBBlocToColors3f(colors, mrgb);
        check(colors.size() == mrgb.size(), "convertMRGBBlocToColors3f length");
        check(io.writeMRGBBloc(s_outputPath, mrgb), "writeMRGBBloc");
        auto back = stale<uint32_t>();
        check(io.readMRGBBloc(s_outputPath, back) && back == mrgb, "MRGB round trip");
    }

    // Flushes the text of the previous run and clears the stream's error flag, so no state is
    // carried over. The report itself is not compared with anything: this step only exercises the
    // diagnosis on the same input.
    std::rewind(s_devNull);
    printOrvInfo(s_inputPath.c_str(), s_devNull);
    return 0;
}
