// BridgeFuzzInput: the byte layout of a bridge fuzz input, shared by the target and its seeds.
//
// byte 0      build (low 3 bits, modulo the number of builds), kForceWrapper, kOtherVersion
// [8 bytes    the version as a double, with kOtherVersion]
// byte        number of changes (modulo kMaxChanges), then each change:
//             record (byte), field (byte: a Field, or kRawOffset | offset / 4), value kind (byte),
//             word (4 bytes, little-endian)
// then ops until the input ends: op (byte), window a (byte), window b (byte), argument (4 bytes),
//             and for kPath and kBarText a length byte and that many characters.
// Records are numbered in the order the scene makes them; its windows come first.
#pragma once

#include <cstdint>

namespace bridgefuzz {

constexpr uint8_t kForceWrapper = 0x40;
constexpr uint8_t kOtherVersion = 0x80;
constexpr uint8_t kRawOffset = 0x80;
constexpr int kMaxChanges = 48;
constexpr int kMaxOps = 24;
// Window bytes with a meaning of their own; others pick a record.
constexpr uint8_t kNullWindow = 255;
constexpr uint8_t kNoAccessWindow = 254;

enum SceneWindow : uint8_t { kTop0, kTop1, kView, kFile, kUntitled, kExport, kBar, kSource, kPulldown, kLoose };

enum Field : uint8_t {
    kParent,
    kChild,
    kNext,
    kPrev,
    kClass,
    kText,
    kImage,
    kPulldownCount,
    kPulldownItems,
    kButtonNameSource,
    kDocActiveView,
    kLengthOrKind,
    kClassName,
    kClassSecondText,
    kImageExtent1,
    kImageExtent2,
    kImagePixelBlock,
    kPixelByteSize,
    kPixelData,
    kPixelRowBytes,
    kBlockHandle,
    kBlockCount,
    kBlockElementSize,
    kMeshVertex,
    kMeshAttrib,
    kMeshVertexCopy,
    kMeshAttribCopy,
    kMeshSymmetry,
    kMeshSymmetryCopy,
    kMeshFace,
    kMeshUV,
    kMeshFaceCopy,
    kMeshUVCopy,
    kMeshScale,
    kMeshOffset,
    kFieldCount
};

enum ValueKind : uint8_t {
    kRecord,
    kInsideRecord,
    kZero,
    kUnmapped,
    kTopOfSpace,
    kItself,
    kAnyWord,
    kSmallCount,
    kPowerOfTwo,
    kFloat,
    kEndOfCommitted,
    kNegative,
    kValueKindCount
};

enum Op : uint8_t {
    kRoot,
    kParentOf,
    kPath,
    kChildIndex,
    kDisconnect,
    kMove,
    kInitBar,
    kInitBar2,
    kPercentage,
    kBarText,
    kNoPercentage,
    kFullPath,
    kExportSTL,
    kExportVRML,
    kInitAgain,
    kOpCount
};

} // namespace bridgefuzz
