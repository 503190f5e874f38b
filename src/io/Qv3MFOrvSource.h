// Qv3MFOrvSource: a mesh file as the 3MF export reads it, each array in passes of pieces.
//
// Opening walks the file's blocks once, stepping over every payload, with the log lines and the
// verdict of QvOrvIO::readVtxFace4UV4AndMRGBBlocs (the last Points, Face4, UV4 and MRGB blocks
// win); each pass then goes back to its block's payload and reads it in order, so no array is
// ever in memory whole.
#pragma once

#include <cstdint>
#include <memory>

#include "Qv3MFExport.h"
#include "QvOrvIO.h"
#include "QvString.h"

class Qv3MFOrvSource : public Qv3MFExport::MeshSource {
public:
    Qv3MFOrvSource();
    ~Qv3MFOrvSource();
    Qv3MFOrvSource(const Qv3MFOrvSource&) = delete;
    Qv3MFOrvSource& operator=(const Qv3MFOrvSource&) = delete;

    // false where readVtxFace4UV4AndMRGBBlocs refuses the file; every count is then 0.
    bool open(const QvString& path);

    int count(Array array) const override;
    bool read(Array array, int first, int n, void* out) override;

private:
    struct Found {
        int64_t payloadOffset = 0;
        int count = 0;
    };
    std::unique_ptr<QvOrvIO::BlockWalker> m_walker;
    Found m_found[4];
};
