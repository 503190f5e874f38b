// QvOrvSource: a mesh file as the exports and the print check read it, each array in pieces.
//
// Opening walks the file's blocks once, stepping over every payload, with the log lines and the
// verdict of QvOrvIO::readVtxFace4UV4AndMRGBBlocs (the last Points, Face4, UV4 and MRGB blocks
// win), or for the STL export and the check those of readVertexAndFace4Blocs; each pass then goes
// back to its block's payload and reads it in order, and readAt reads any piece of it, so no
// array is ever in memory whole.
#pragma once

#include <cstdint>
#include <memory>

#include "QvMeshSource.h"
#include "QvOrvIO.h"
#include "QvString.h"

class QvOrvSource final : public QvMeshSource {
public:
    QvOrvSource();
    ~QvOrvSource();
    QvOrvSource(const QvOrvSource&) = delete;
    QvOrvSource& operator=(const QvOrvSource&) = delete;

    // false where readVtxFace4UV4AndMRGBBlocs refuses the file; every count is then 0.
    bool open(const QvString& path);
    // The points and faces alone, false where readVertexAndFace4Blocs refuses the file.
    bool openPointsAndFaces(const QvString& path);

    int count(Array array) const override;
    bool read(Array array, int first, int n, void* out) override;
    bool readAt(Array array, int first, int n, void* out) const override;

private:
    bool open(const QvString& path, bool pointsAndFacesOnly);

    std::unique_ptr<QvOrvIO::BlockWalker> m_walker;
    // In the order of Array.
    QvOrvIO::FoundBlock m_found[4];
};
