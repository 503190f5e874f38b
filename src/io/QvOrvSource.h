// QvOrvSource: a mesh file as the 3MF and VRML exports read it, each array in pieces.
//
// Opening walks the file's blocks once, stepping over every payload, with the log lines and the
// verdict of QvOrvIO::readVtxFace4UV4AndMRGBBlocs (the last Points, Face4, UV4 and MRGB blocks
// win); each pass then goes back to its block's payload and reads it in order, and readAt reads
// any piece of it, so no array is ever in memory whole.
#pragma once

#include <cstdint>
#include <memory>

#include "QvMeshSource.h"
#include "QvOrvIO.h"
#include "QvString.h"

class QvOrvSource : public QvMeshSource {
public:
    QvOrvSource();
    ~QvOrvSource();
    QvOrvSource(const QvOrvSource&) = delete;
    QvOrvSource& operator=(const QvOrvSource&) = delete;

    // false where readVtxFace4UV4AndMRGBBlocs refuses the file; every count is then 0.
    bool open(const QvString& path);

    int count(Array array) const override;
    bool read(Array array, int first, int n, void* out) override;
    bool readAt(Array array, int first, int n, void* out) const override;

private:
    struct Found {
        int64_t payloadOffset = 0;
        int count = 0;
    };
    std::unique_ptr<QvOrvIO::BlockWalker> m_walker;
    Found m_found[4];
};
