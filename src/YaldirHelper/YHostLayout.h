// YHostLayout: the field offsets of the host's records, in bytes, as the supported builds lay them out.
//
// A build is described by one struct that gathers its window layout, image layout, data-block
// layout and its own document and mesh offsets; the wrappers and initialisers are written once
// over such a struct.
#pragma once

#include <cstdint>

// Window records. Layout A: 3.1, 3.12, 3.12 build 27; layout B: builds 43 and 46.
struct YWinLayoutA {
    static constexpr uint32_t winParent = 80;
    static constexpr uint32_t winChild = 84;
    static constexpr uint32_t winNext = 88;
    static constexpr uint32_t winPrev = 92;
    static constexpr uint32_t winClass = 120;
    static constexpr uint32_t winText = 128;
    static constexpr uint32_t winImage = 132;
    static constexpr uint32_t pulldownCount = 192;
    static constexpr uint32_t pulldownItems = 196;
    // The class record's field that copyButtonNameToButtonText shares.
    static constexpr uint32_t buttonNameSource = 56;
};

struct YWinLayoutB {
    static constexpr uint32_t winParent = 84;
    static constexpr uint32_t winChild = 88;
    static constexpr uint32_t winNext = 92;
    static constexpr uint32_t winPrev = 96;
    static constexpr uint32_t winClass = 124;
    static constexpr uint32_t winText = 132;
    static constexpr uint32_t winImage = 136;
    static constexpr uint32_t pulldownCount = 196;
    static constexpr uint32_t pulldownItems = 200;
    static constexpr uint32_t buttonNameSource = 60;
};

// Class and text records are alike in every build.
struct YRecordLayout {
    static constexpr uint32_t classKind = 16; // 16-bit
    static constexpr uint32_t className = 56;
    static constexpr uint32_t classSecondText = 60;
    static constexpr uint16_t pulldownKind = 1007;
    static constexpr uint32_t textLength = 16;
    static constexpr uint32_t textChars = 20;
    static constexpr int textMaxLength = 255;
};

// Image records with their pixel blocks. Extent words are 16.16 fixed point in 3.1 and build
// 27, floats in the others.
struct YImageLayoutA {
    static constexpr uint32_t imageExtentWord1 = 44;
    static constexpr uint32_t imageExtentWord2 = 48;
    static constexpr uint32_t imagePixelBlock = 100;
    static constexpr uint32_t pixelByteSize = 36;
    static constexpr uint32_t pixelData = 40;
    static constexpr uint32_t pixelRowBytes = 54; // 16-bit signed
};

struct YImageLayoutB {
    static constexpr uint32_t imageExtentWord1 = 48;
    static constexpr uint32_t imageExtentWord2 = 52;
    static constexpr uint32_t imagePixelBlock = 104;
    static constexpr uint32_t pixelByteSize = 40;
    static constexpr uint32_t pixelData = 44;
    static constexpr uint32_t pixelRowBytes = 58;
};

// Data blocks, the host's descriptor of one array. The handle names a record whose word at the
// same offset is the array's data address.
struct YDataBlockLayoutA {
    static constexpr uint32_t blockHandle = 40;
    static constexpr uint32_t blockCount = 44;
    static constexpr uint32_t blockElementSize = 92;
};

struct YDataBlockLayoutB {
    static constexpr uint32_t blockHandle = 44;
    static constexpr uint32_t blockCount = 48;
    static constexpr uint32_t blockElementSize = 96;
};

// Mesh records: each field holds the address of a data block, or a copy of a data address.
// The first layout serves 3.1 and 3.12.
struct YMeshLayout31 {
    static constexpr uint32_t meshVertexBlock = 100;
    static constexpr uint32_t meshAttribBlock = 112;
    static constexpr uint32_t meshVertexCopy = 120;
    static constexpr uint32_t meshAttribCopy = 128;
    static constexpr uint32_t meshFaceBlock = 520;
    static constexpr uint32_t meshUVBlock = 524;
    static constexpr uint32_t meshFaceCopy = 556;
    static constexpr uint32_t meshUVCopy = 560;
    static constexpr uint32_t meshImportedScale = 580;
    static constexpr uint32_t meshImportedOffset = 592;
    static constexpr bool hasSymmetry = false;
};

struct YMeshLayout312B27 {
    static constexpr uint32_t meshVertexBlock = 100;
    static constexpr uint32_t meshAttribBlock = 112;
    static constexpr uint32_t meshVertexCopy = 120;
    static constexpr uint32_t meshAttribCopy = 128;
    static constexpr uint32_t meshFaceBlock = 548;
    static constexpr uint32_t meshUVBlock = 552;
    static constexpr uint32_t meshFaceCopy = 584;
    static constexpr uint32_t meshUVCopy = 588;
    static constexpr uint32_t meshImportedScale = 608;
    static constexpr uint32_t meshImportedOffset = 620;
    static constexpr bool hasSymmetry = false;
};

struct YMeshLayout312B43 {
    static constexpr uint32_t meshVertexBlock = 104;
    static constexpr uint32_t meshAttribBlock = 116;
    static constexpr uint32_t meshVertexCopy = 124;
    static constexpr uint32_t meshAttribCopy = 132;
    static constexpr uint32_t meshFaceBlock = 552;
    static constexpr uint32_t meshUVBlock = 556;
    static constexpr uint32_t meshFaceCopy = 588;
    static constexpr uint32_t meshUVCopy = 592;
    static constexpr uint32_t meshImportedScale = 612;
    static constexpr uint32_t meshImportedOffset = 624;
    static constexpr bool hasSymmetry = false;
};

struct YMeshLayout312B46 : YMeshLayout312B43 {
    static constexpr bool hasSymmetry = true;
    static constexpr uint32_t meshSymmetryBlock = 488;
    static constexpr uint32_t meshSymmetryCopy = 492;
};
