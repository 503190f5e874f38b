// Tests of YaldirHelper::init and the per-build initialisers on a simulated host: the choice by
// version with its four messages, every group found at each build's offsets, the mesh checks,
// faults, and the accumulation of groups across initialisers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BridgeBuilds.h"
#include "BridgeState.h"
#include "QvInfoMsgLinux.h"
#include "SimulatedHost.h"
#include "YaldirHelper.h"
#include "YaldirHelper31.h"
#include "YaldirHelper312.h"
#include "YaldirHelper312B27.h"
#include "YaldirHelper312B43.h"
#include "YaldirHelper312B46.h"

namespace {

using H = YaldirHelper;

// The tests compare whole messages, so a change of wording or of a line break in the helper must
// be made here too.
const char* const kNoVersion = "Error: cannot find Yaldir version!";
const char* const kTooOld = "Error: Yaldir version is too old.\nFacetrim requires at least Yaldir 3.1 to work!";
// Expected when the search finds neither mesh nor document. The warning below it is for a mesh
// found without a document.
const char* const kTooRecentError = "Error: Yaldir version is too recent for current Facetrim version.\n"
                                    "Your Facetrim version will not work with your Yaldir version.\n"
                                    "Please update the Facetrim plugin to its last version!";
const char* const kTooRecentWarning =
    "Warning: Yaldir version is too recent for current Facetrim version.\n"
    "This may result in unexpected results or some features not working while using Facetrim.\n"
    "Please update the Facetrim plugin to its last version!";

// Kept at namespace scope because the observer is a plain function pointer and has no place for a
// context. The fixture empties it before each test.
std::vector<std::string> s_messages;
// Joins title and message with a bar, so that one comparison covers both.
void onMessage(const char* message, const char* title)
{
    s_messages.push_back(std::string(title) + "|" + message);
}
// The entry expected for a message shown with an empty title: nothing stands before the bar.
std::string shown(const char* message)
{
    return std::string("|") + message;
}

// Serves mainly through its address, which the tests look for in the helper's state. Its result of
// 0 goes with the success that the build 46 test expects from runYScript.
int utilityEntry(float, int, int, int, const char*, int)
{
    return 0;
}

// A host with a live mesh of 3 vertices and 2 faces, a document whose window tree has two
// top-level windows, a texture and a utility entry, all at the current build's offsets.
struct HostScene {
    // Keeps a reference, so the host must outlive the scene. Nothing is placed in it until one of
    // the add methods is called, which lets a test leave a group out.
    explicit HostScene(SimulatedHost& h) : host(h) {}

    // The arrays must agree in length with 3 vertices and 2 faces, since the initialisers compare
    // the counts: 9 words are 3 vertices of 12 bytes, 8 indices are 2 faces of 16, 16 words are 2
    // uv elements of 32, 24 bytes are 3 attributes of 8, and the symmetry map has one entry per
    // vertex.
    void addMesh()
    {
        HostMeshArrays a;
        a.vertexWords = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        a.faces = {0, 1, 2, -1, 0, 2, 1, 0};
        a.uvWords = std::vector<uint32_t>(16, 0x3F000000u);
        a.attribs = std::vector<uint8_t>(24, 0x80);
        a.symmetry = {2, 1, 0};
        // Scale and offset are marked at different indexes, so reading one at the other's place
        // would show in the checks.
        a.scale[0] = 2;
        a.offset[2] = 5;
        mesh = host.mesh(a);
        host.setSlot(4, mesh.record);
    }
    // Builds the tree so that the root takes two kinds of step to reach: from the active view up
    // to its parent "main", then sideways to "first". A walk that stopped at the view's own
    // top-level window would return the wrong one.
    void addDocument()
    {
        firstTop = host.namedWindow("first");
        top = host.namedWindow("main");
        // The siblings are linked in both directions, as the helper follows the previous links
        // towards the first window.
        host.put<uint32_t>(firstTop + host.build().winNext, top);
        host.put<uint32_t>(top + host.build().winPrev, firstTop);
        view = host.namedWindow("view");
        host.appendChild(top, view);
        doc = host.document(view);
        host.setSlot(2, doc);
    }
    void addTexture()
    {
        // 8 by 4 pixels at 4 bytes each give rows of 32 bytes and 128 bytes in all, the sizes
        // checked later. Unequal sides reveal swapped extents.
        texture = host.buttonImage(8, 4);
        host.setSlot(6, texture);
    }
    // Stored directly as a pointer and not through setSlot, because the entry is a native function
    // and not an address in the simulated memory.
    void addUtility() { host.hostData[7] = reinterpret_cast<char*>(&utilityEntry); }
    void addAll()
    {
        addMesh();
        addDocument();
        addTexture();
        addUtility();
    }

    SimulatedHost& host;
    HostMesh mesh;
    // Addresses in the simulated memory, each 0 until its add method has run. They must be
    // translated by the host before they can be compared with the helper's pointers.
    uint32_t firstTop = 0, top = 0, view = 0, doc = 0, texture = 0;
};

// The helper keeps its state in static members, which would carry over from one test to the next.
// The fixture therefore clears them both before and after each test, resets the version
// separately, and takes its observer away at the end.
class InitTest : public ::testing::Test {
protected:
    InitTest()
    {
        H::clear();
        H::s_version = 0;
        s_messages.clear();
        QvInfoMsg::setObserver(onMessage);
    }
    ~InitTest() override
    {
        QvInfoMsg::setObserver(nullptr);
        H::clear();
        H::s_version = 0;
    }
};

TEST_F(InitTest, NullHostDataClearsTheStateAndShowsNothing)
{
    // The fields are set to values that differ from the cleared state; otherwise the test would
    // pass even if init did nothing. The version is not part of what init clears, so 312 must
    // survive.
    H::s_version = 312;
    H::s_meshIsValid = true;
    H::s_numFaces = 3;
    H::s_docIsValid = true;
    H::s_utilIsValid = true;
    H::init(nullptr);
    expectBridgeStateCleared();
    EXPECT_EQ(H::s_version, 312);
    EXPECT_TRUE(s_messages.empty());
}

TEST_F(InitTest, VersionsWithoutAMatchingHostShowTheirMessageOnce)
{
    struct Case {
        int version;
        const char* message; // null: none
    };
    // The versions are written straight into the field, which allows values such as 7 that match
    // no proper version. The host is blank, so no initialiser can succeed: 312 and later end in
    // the error, while 310 fails silently.
    const Case cases[] = {{0, kNoVersion},        {1, kTooOld},           {7, kNoVersion}, {312, kTooRecentError},
                          {320, kTooRecentError}, {321, kTooRecentError}, {310, nullptr}};
    for (const Case& c : cases) {
        SimulatedHost host;
        s_messages.clear();
        H::s_version = c.version;
        H::init(host.hostData);
        if (c.message)
            EXPECT_EQ(s_messages, std::vector<std::string>{shown(c.message)}) << c.version;
        else
            EXPECT_TRUE(s_messages.empty()) << c.version;
        // A failed init must keep the version as it was, so that a later call can use it.
        EXPECT_EQ(H::s_version, c.version);
        expectBridgeStateCleared();
    }
}

TEST_F(InitTest, WithoutSetVersionTheVersionIsMissing)
{
    SimulatedHost host(kHostBuilds[kBuild312]);
    HostScene scene(host);
    scene.addAll();
    // The host is complete and would match, yet no version was set. The message and the invalid
    // document show that init gives up before it searches.
    H::init(host.hostData);
    EXPECT_EQ(s_messages, std::vector<std::string>{shown(kNoVersion)});
    EXPECT_FALSE(H::s_docIsValid);
}

// Runs each test once per build in the table. A parameter joins a host layout with the initialiser
// meant for it, so a test can call that initialiser directly, without the choice by version.
class InitPerBuildTest : public InitTest, public ::testing::WithParamInterface<BridgeBuild> {};

TEST_P(InitPerBuildTest, InitialiserFindsEveryGroupAtTheBuildsOffsets)
{
    const BridgeBuild& b = GetParam();
    SimulatedHost host(b.host());
    HostScene scene(host);
    scene.addAll();
    const HostBuild& L = host.build();

    // These two checks end the test on failure, since the lines below read through the scale and
    // offset pointers, which are null without a valid mesh.
    ASSERT_TRUE(b.init(host.hostData));
    ASSERT_TRUE(H::s_meshIsValid);
    EXPECT_EQ(H::s_numVertices, 3);
    EXPECT_EQ(H::s_numFaces, 2);
    EXPECT_EQ(H::s_numUVLinks, 2);
    EXPECT_EQ(H::s_numVertexAttribs, 3);
    unsigned char* vertices = host.native(host.blockData(scene.mesh.vertexBlock));
    unsigned char* uvs = host.native(host.blockData(scene.mesh.uvBlock));
    // A build stores vertices and uvs either as fixed-point or as floating-point numbers. Just one
    // pair of pointers is set, and the other must stay null, so that code using the mesh can tell
    // which kind it has.
    if (L.fixedMesh) {
        EXPECT_EQ(reinterpret_cast<unsigned char*>(H::s_verticesFix32), vertices);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(H::s_uvLinksFix32), uvs);
        EXPECT_EQ(H::s_verticesFlt32, nullptr);
        EXPECT_EQ(H::s_uvLinksFlt32, nullptr);
    } else {
        EXPECT_EQ(reinterpret_cast<unsigned char*>(H::s_verticesFlt32), vertices);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(H::s_uvLinksFlt32), uvs);
        EXPECT_EQ(H::s_verticesFix32, nullptr);
        EXPECT_EQ(H::s_uvLinksFix32, nullptr);
    }
    EXPECT_EQ(reinterpret_cast<unsigned char*>(H::s_faces), host.native(host.blockData(scene.mesh.faceBlock)));
    EXPECT_EQ(H::s_vertexAttribs, host.native(host.blockData(scene.mesh.attribBlock)));
    // Scale and offset lie inside the mesh record itself, not in a block of their own, so the
    // helper points into the record.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(H::s_importedScaleFactor), host.native(scene.mesh.record + L.meshScale));
    EXPECT_EQ(reinterpret_cast<unsigned char*>(H::s_importedOffset), host.native(scene.mesh.record + L.meshOffset));
    EXPECT_EQ(H::s_importedScaleFactor[0], 2.0f);
    EXPECT_EQ(H::s_importedOffset[2], 5.0f);
    // An offset of 0 marks a build without a symmetry map. The size and the pointer must then both
    // stay empty.
    if (L.meshSymmetry) {
        EXPECT_EQ(H::s_symmetryMapSize, 3);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(H::s_symmetryMap),
                  host.native(host.blockData(scene.mesh.symmetryBlock)));
    } else {
        EXPECT_EQ(H::s_symmetryMapSize, 0);
        EXPECT_EQ(H::s_symmetryMap, nullptr);
    }

    EXPECT_TRUE(H::s_docIsValid);
    EXPECT_EQ(H::s_docWrapper, b.wrapper);
    EXPECT_EQ(H::s_doc, host.doc(scene.doc));
    // The root is the first top-level window, although the active view hangs below the second.
    EXPECT_EQ(H::s_rootWindow, host.win(scene.firstTop));

    EXPECT_TRUE(H::s_texIsValid);
    EXPECT_EQ(H::s_textureBitmap.data, host.native(host.imagePixels(scene.texture)));
    EXPECT_EQ(H::s_textureBitmap.dataSize, 8 * 4 * 4);
    EXPECT_EQ(H::s_textureBitmap.rowBytes, 32);
    EXPECT_EQ(H::s_textureBitmap.extent1, 8);
    EXPECT_EQ(H::s_textureBitmap.extent2, 4);

    // The scene offers the utility entry on each build, but just the initialiser of build 46 takes
    // it. The others must leave all three fields untouched.
    const bool hasUtility = b.index == kBuild312B46;
    EXPECT_EQ(H::s_utilIsValid, hasUtility);
    EXPECT_EQ(H::s_utilWrapper, hasUtility ? &s_utilWrapper312B46 : nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(H::s_utility), hasUtility ? reinterpret_cast<void*>(&utilityEntry) : nullptr);
    EXPECT_TRUE(s_messages.empty());
}

TEST_P(InitPerBuildTest, InitChoosesTheFirstInitialiserThatMatches)
{
    const BridgeBuild& b = GetParam();
    SimulatedHost host(b.host());
    HostScene scene(host);
    scene.addAll();
    H::setVersion(b.version);
    H::init(host.hostData);
    // The search ends at the first initialiser that matches: build 46 lays out the document
    // and the mesh as build 43 does, which is tried first, so its own is never called.
    YDocWrapper* const expected[] = {&s_docWrapper31, &s_docWrapper312, &s_docWrapper312B27, &s_docWrapper312B43,
                                     &s_docWrapper312B43};
    // The array is indexed by the build's number, so its order must follow that of the builds, and
    // a new build needs an entry here.
    EXPECT_EQ(H::s_docWrapper, expected[b.index]);
    EXPECT_TRUE(H::s_meshIsValid);
    EXPECT_TRUE(H::s_texIsValid);
    // This holds for build 46 too: the initialiser of build 43 has already matched, and it does
    // not look for the utility entry.
    EXPECT_FALSE(H::s_utilIsValid);
    EXPECT_TRUE(s_messages.empty());
}

TEST_P(InitPerBuildTest, WithoutCurrentMeshTheDocumentIsStillFound)
{
    const BridgeBuild& b = GetParam();
    SimulatedHost host(b.host());
    HostScene scene(host);
    scene.addDocument();
    // Build 46 fails without its utility entry, so the entry is added to let the missing mesh and
    // texture be the sole gaps. An empty mesh slot is not a failure: init returns true and leaves
    // the group invalid.
    scene.addUtility();
    EXPECT_TRUE(b.init(host.hostData));
    EXPECT_FALSE(H::s_meshIsValid);
    EXPECT_TRUE(H::s_docIsValid);
    EXPECT_FALSE(H::s_texIsValid) << "no texture is no failure";
}

TEST_P(InitPerBuildTest, MeshChecks)
{
    const BridgeBuild& b = GetParam();
    struct Case {
        const char* what;
        std::function<void(SimulatedHost&, const HostMesh&)> change;
        bool valid;
    };
    auto at = [](uint32_t record, uint32_t offset) { return record + offset; };
    // Each case spoils one thing in a complete scene. Vertices and faces are required, so a
    // missing block fails. The uv block may be absent, and uvs and attributes may be empty, but a
    // count other than 0 must match: 1 uv element for 2 faces fails, as do 2 attributes for 3
    // vertices. The record also holds a copy of each data address, which must agree with the
    // block; for the vertices a copy of 0 is accepted.
    const Case cases[] = {
        {"as built", [](SimulatedHost&, const HostMesh&) {}, true},
        {"uv count 0",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<int32_t>(at(m.uvBlock, h.build().blockCount), 0); }, true},
        {"uv count neither 0 nor the face count",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<int32_t>(at(m.uvBlock, h.build().blockCount), 1); }, false},
        {"uv block without handle",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<uint32_t>(at(m.uvBlock, h.build().blockHandle), 0); }, true},
        {"no uv block",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<uint32_t>(at(m.record, h.build().meshUV), 0); }, true},
        {"uv element size 16",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<int32_t>(at(m.uvBlock, h.build().blockElementSize), 16); },
         false},
        {"uv address copy elsewhere",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<uint32_t>(at(m.record, h.build().meshUVCopy), 0x1000); },
         false},
        {"vertex element size 16",
         [&](SimulatedHost& h, const HostMesh& m) {
             h.put<int32_t>(at(m.vertexBlock, h.build().blockElementSize), 16);
         },
         false},
        {"vertex count negative",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<int32_t>(at(m.vertexBlock, h.build().blockCount), -1); },
         false},
        {"vertex address copy 0",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<uint32_t>(at(m.record, h.build().meshVertexCopy), 0); },
         true},
        {"vertex address copy elsewhere",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<uint32_t>(at(m.record, h.build().meshVertexCopy), 0x1000); },
         false},
        {"no vertex block",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<uint32_t>(at(m.record, h.build().meshVertex), 0); }, false},
        {"vertex block with no access",
         [&](SimulatedHost& h, const HostMesh& m) {
             // Reading at this address faults. The initialiser must turn the fault into a plain
             // failure instead of letting it end the process.
             h.put<uint32_t>(at(m.record, h.build().meshVertex), SimulatedHost::kNoAccess);
         },
         false},
        {"vertex handle with no access",
         [&](SimulatedHost& h, const HostMesh& m) {
             // Here the block can be read and its handle cannot, so the fault comes one step later
             // than in the case before.
             h.put<uint32_t>(at(m.vertexBlock, h.build().blockHandle), SimulatedHost::kNoAccess);
         },
         false},
        {"face element size 12",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<int32_t>(at(m.faceBlock, h.build().blockElementSize), 12); },
         false},
        {"face count negative",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<int32_t>(at(m.faceBlock, h.build().blockCount), -2); },
         false},
        {"face address copy elsewhere",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<uint32_t>(at(m.record, h.build().meshFaceCopy), 0x1000); },
         false},
        {"no face block",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<uint32_t>(at(m.record, h.build().meshFace), 0); }, false},
        {"attribute count 0",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<int32_t>(at(m.attribBlock, h.build().blockCount), 0); },
         true},
        {"attribute count not the vertex count",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<int32_t>(at(m.attribBlock, h.build().blockCount), 2); },
         false},
        {"attribute element size 4",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<int32_t>(at(m.attribBlock, h.build().blockElementSize), 4); },
         false},
        {"attribute address copy elsewhere",
         [&](SimulatedHost& h, const HostMesh& m) { h.put<uint32_t>(at(m.record, h.build().meshAttribCopy), 0x1000); },
         false},
        {"mesh record with no access",
         [&](SimulatedHost& h, const HostMesh&) {
             // The record itself cannot be read, so not even the block addresses can be fetched.
             h.hostData[4] = reinterpret_cast<char*>(h.native(SimulatedHost::kNoAccess));
         },
         false},
    };
    for (const Case& c : cases) {
        // The initialisers add to whatever groups are already there, so without this a mesh from
        // the case before could remain valid.
        H::clear();
        SimulatedHost host(b.host());
        HostScene scene(host);
        scene.addAll();
        // The change comes after the scene is complete, as it overwrites fields which addAll has
        // just written.
        c.change(host, scene.mesh);
        EXPECT_EQ(b.init(host.hostData), c.valid) << c.what;
        EXPECT_EQ(H::s_meshIsValid, c.valid) << c.what;
        if (!c.valid) {
            // A failed check must not leave a half-filled mesh: pointers and counts taken before
            // the failure have to go as well.
            expectMeshCleared();
            EXPECT_FALSE(H::s_docIsValid) << c.what << ": later groups are not tried";
        }
    }
}

TEST_P(InitPerBuildTest, DataBlocksMustBeBackedByHostMemory)
{
    const BridgeBuild& b = GetParam();
    // A committed page with nothing after it: data placed at its end holds one element.
    const uint32_t kPageEnd = 0x40001000u;
    // One row for each kind of block. The member pointers let the same steps run on any of them,
    // and the element size decides how far before the end of the page the data is put.
    struct Block {
        const char* what;
        uint32_t HostMesh::*block;
        uint32_t HostBuild::*copyField;
        uint32_t elementSize;
    };
    const Block blocks[] = {
        {"vertices", &HostMesh::vertexBlock, &HostBuild::meshVertexCopy, 12},
        {"faces", &HostMesh::faceBlock, &HostBuild::meshFaceCopy, 16},
        {"uvs", &HostMesh::uvBlock, &HostBuild::meshUVCopy, 32},
        {"attributes", &HostMesh::attribBlock, &HostBuild::meshAttribCopy, 8},
        {"symmetry", &HostMesh::symmetryBlock, &HostBuild::meshSymmetryCopy, 4},
    };
    for (const Block& k : blocks) {
        SimulatedHost host(b.host());
        HostScene scene(host);
        scene.addAll();
        const uint32_t block = scene.mesh.*k.block;
        // The block address is 0 where the build has no symmetry map, and then there is nothing to
        // move.
        if (!block)
            continue;
        SCOPED_TRACE(k.what);
        host.commit(kPageEnd - 4096, 4096);
        // For the vertices this is 0x40001000 - 12 = 0x40000FF4. The first element ends exactly
        // with the page, while the count of 3 calls for 36 bytes, 24 of them beyond it. Checking
        // just the start of the array would miss this.
        const uint32_t data = kPageEnd - k.elementSize;
        std::memcpy(host.native(data), host.native(host.blockData(block)), k.elementSize);
        // The data address is two steps away: the block holds the address of a handle, and the
        // handle holds that of the data, at the same offset in both.
        host.put<uint32_t>(host.get<uint32_t>(block + host.build().blockHandle) + host.build().blockHandle, data);
        // The copy in the record has to move along. Left at the old address it would fail the
        // comparison, and the test would no longer show that the memory is checked.
        host.put<uint32_t>(scene.mesh.record + host.build().*k.copyField, data);
        H::clear();
        EXPECT_FALSE(b.init(host.hostData)) << "only the first element is readable";
        expectMeshCleared();
    }

    // A vertex count the memory does not back, and one whose last element wraps round to the
    // first: neither array lies in host memory. The blocks sized by the vertex count go.
    for (const int32_t count : {1 << 28, (1 << 30) + 1}) {
        // With 12 bytes per vertex, 1 << 28 vertices need 3 GiB. For (1 << 30) + 1 the last
        // element starts (1 << 30) * 12 bytes in, a multiple of 2^32, so in 32 bits its address
        // equals that of the first. A check of the first and last element in 32-bit arithmetic
        // would accept it.
        SCOPED_TRACE(count);
        SimulatedHost host(b.host());
        HostScene scene(host);
        scene.addAll();
        const HostBuild& L = host.build();
        // Attributes and symmetry must have as many elements as there are vertices. Left in place
        // they would fail on the changed count, and the result would say nothing about memory.
        host.put<uint32_t>(scene.mesh.record + L.meshAttrib, 0);
        if (L.meshSymmetry)
            host.put<uint32_t>(scene.mesh.record + L.meshSymmetry, 0);
        host.put<int32_t>(scene.mesh.vertexBlock + L.blockCount, count);
        H::clear();
        EXPECT_FALSE(b.init(host.hostData));
        expectMeshCleared();
        // Restoring the count makes the same mesh valid again, so the failure above came from the
        // count and not from the blocks removed.
        host.put<int32_t>(scene.mesh.vertexBlock + L.blockCount, 3);
        H::clear();
        EXPECT_TRUE(b.init(host.hostData)) << "the same mesh with its own count";
    }
}

TEST_P(InitPerBuildTest, TextureWithoutPixelDataIsNoFailureButOneWithNoAccessIs)
{
    const BridgeBuild& b = GetParam();
    SimulatedHost host(b.host());
    HostScene scene(host);
    scene.addAll();
    // An image of 4 by 4 pixels with consistent sizes, 64 bytes in rows of 16, but with a data
    // address of 0. This counts as having no texture, so init still succeeds.
    host.setSlot(6, host.image(4, 4, host.pixelBlock(0, 64, 16)));
    EXPECT_TRUE(b.init(host.hostData));
    EXPECT_FALSE(H::s_texIsValid);
    EXPECT_EQ(H::s_textureBitmap.dataSize, 0) << "an invalid texture keeps its fields 0";

    H::clear();
    // Now the image has no pixel block at all, which is treated in the same way.
    host.setSlot(6, host.image(4, 4, 0));
    EXPECT_TRUE(b.init(host.hostData));
    EXPECT_FALSE(H::s_texIsValid);

    H::clear();
    // An address that faults is different from one that is absent: the initialiser reports failure
    // here.
    host.setSlot(6, SimulatedHost::kNoAccess);
    EXPECT_FALSE(b.init(host.hostData));
    EXPECT_FALSE(H::s_texIsValid);
}

TEST_P(InitPerBuildTest, BrokenDocumentFailsAfterTheMeshIsTaken)
{
    const BridgeBuild& b = GetParam();
    SimulatedHost host(b.host());
    HostScene scene(host);
    scene.addAll();
    // The view is the document's active window, and its parent link now faults. The mesh is read
    // before the document, so it stays valid, while the texture is no longer tried.
    host.put<uint32_t>(scene.view + host.build().winParent, SimulatedHost::kNoAccess);
    EXPECT_FALSE(b.init(host.hostData));
    EXPECT_TRUE(H::s_meshIsValid);
    EXPECT_FALSE(H::s_docIsValid);
    EXPECT_EQ(H::s_docWrapper, nullptr);
    EXPECT_FALSE(H::s_texIsValid) << "the texture comes after the document";
}

TEST_P(InitPerBuildTest, AWalkToTheRootThatFaultsOrGoesRoundLeavesTheDocumentInvalid)
{
    // docIsValid looks one step sideways; the walk to the root goes further. The first top
    // window's previous one is unreadable, or the other top window, which points back to it.
    const BridgeBuild& b = GetParam();
    for (const bool round : {false, true}) {
        SCOPED_TRACE(round ? "round" : "fault");
        SimulatedHost host(b.host());
        HostScene scene(host);
        scene.addAll();
        // In the round case "first" names "main" as its previous window and "main" names "first",
        // so following the links would go on for ever. The walk has to notice this and give up.
        host.put<uint32_t>(scene.firstTop + host.build().winPrev, round ? scene.top : SimulatedHost::kNoAccess);
        EXPECT_FALSE(b.init(host.hostData));
        EXPECT_FALSE(H::s_docIsValid);
        // The document, its wrapper and the root go together: when the walk fails, none of them
        // may keep a value found earlier.
        EXPECT_EQ(H::s_docWrapper, nullptr);
        EXPECT_EQ(H::s_doc, nullptr);
        EXPECT_EQ(H::s_rootWindow, nullptr);
    }
}

// Names each run after its build, so a failure tells which layout broke.
INSTANTIATE_TEST_SUITE_P(Builds, InitPerBuildTest, ::testing::ValuesIn(kBridgeBuilds),
                         [](const auto& info) { return bridgeBuildName(info.param.index); });

TEST_F(InitTest, Build46NeedsItsUtilityEntry)
{
    SimulatedHost host(kHostBuilds[kBuild312B46]);
    HostScene scene(host);
    scene.addMesh();
    scene.addDocument();
    scene.addTexture();
    // The utility is the last group, so mesh, document and texture are already taken when the
    // initialiser fails, and the texture stays valid.
    EXPECT_FALSE(H::init312B46(host.hostData));
    EXPECT_FALSE(H::s_utilIsValid);
    EXPECT_TRUE(H::s_texIsValid);
    scene.addUtility();
    // The second call comes without a clear in between and needs just the entry that was missing.
    EXPECT_TRUE(H::init312B46(host.hostData));
    EXPECT_TRUE(H::s_utilIsValid);
    EXPECT_TRUE(H::runYScript(QvString("x")));
}

TEST_F(InitTest, SymmetryBlockIsCheckedAsTheAttributesAre)
{
    SimulatedHost host(kHostBuilds[kBuild312B46]);
    HostScene scene(host);
    scene.addAll();
    // The map must have one entry per vertex, so 2 entries for 3 vertices make the whole mesh
    // invalid, not just the map.
    host.put<int32_t>(scene.mesh.symmetryBlock + host.build().blockCount, 2);
    EXPECT_FALSE(H::init312B46(host.hostData));
    EXPECT_FALSE(H::s_meshIsValid);
    H::clear();
    // The count is put right first, so that the address copy is the one thing wrong in this step.
    host.put<int32_t>(scene.mesh.symmetryBlock + host.build().blockCount, 3);
    host.put<uint32_t>(scene.mesh.record + host.build().meshSymmetryCopy, 0x1000);
    EXPECT_FALSE(H::init312B46(host.hostData)) << "the address copy must match";
    H::clear();
    // The copy still holds the wrong 0x1000, yet init succeeds: with a count of 0 there is no map,
    // and the copy no longer matters.
    host.put<int32_t>(scene.mesh.symmetryBlock + host.build().blockCount, 0);
    EXPECT_TRUE(H::init312B46(host.hostData));
    EXPECT_EQ(H::s_symmetryMapSize, 0);
    EXPECT_EQ(H::s_symmetryMap, nullptr);
}

TEST_F(InitTest, MeshFoundButNoDocumentShowsTheWarning)
{
    // Build 27's mesh is found by its own initialiser, the second one tried.
    SimulatedHost host(kHostBuilds[kBuild312B27]);
    HostScene scene(host);
    scene.addMesh();
    // The document is left out, so the whole search fails although one group was found. The mesh
    // stays usable, which is why a warning is expected here and not the error.
    H::setVersion(3.15);
    H::init(host.hostData);
    EXPECT_EQ(s_messages, std::vector<std::string>{shown(kTooRecentWarning)});
    EXPECT_TRUE(H::s_meshIsValid);
    EXPECT_EQ(H::s_numFaces, 2);
    EXPECT_FALSE(H::s_docIsValid);
}

TEST_F(InitTest, NothingFoundShowsTheError)
{
    SimulatedHost host(kHostBuilds[kBuild312B27]);
    HostScene scene(host);
    scene.addDocument();
    // The document is present but its active view faults, and there is no mesh. With neither group
    // found, the message is the error, and nothing may remain set.
    host.put<uint32_t>(scene.doc + host.build().docActiveView, SimulatedHost::kNoAccess);
    H::setVersion(3.25);
    H::init(host.hostData);
    EXPECT_EQ(s_messages, std::vector<std::string>{shown(kTooRecentError)});
    expectBridgeStateCleared();
}

TEST_F(InitTest, GroupsAccumulateAcrossInitialisers)
{
    // The mesh at build 27's offsets, the document at build 43's.
    SimulatedHost host(kHostBuilds[kBuild312B27]);
    HostScene scene(host);
    scene.addMesh();
    // Fetched before the switch of build, because the host looks blocks up at the offsets of the
    // build in use.
    unsigned char* const faces = host.native(host.blockData(scene.mesh.faceBlock));
    // Later additions are laid out for build 43, while the mesh already in memory keeps the
    // offsets of build 27. No single initialiser can find both.
    host.useBuild(kHostBuilds[kBuild312B43]);
    scene.addDocument();
    H::setVersion(3.12);
    H::init(host.hostData);
    EXPECT_TRUE(s_messages.empty());
    EXPECT_TRUE(H::s_meshIsValid);
    EXPECT_EQ(H::s_numVertices, 3);
    // The mesh found by one initialiser must outlast the failing and succeeding ones after it, up
    // to the document found at build 43's offsets.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(H::s_faces), faces);
    EXPECT_TRUE(H::s_docIsValid);
    EXPECT_EQ(H::s_docWrapper, &s_docWrapper312B43);
    EXPECT_EQ(H::s_rootWindow, host.win(scene.firstTop));
}

TEST_F(InitTest, Host31GetsNoMessageWhenItsInitialiserFails)
{
    SimulatedHost host(kHostBuilds[kBuild31]);
    HostScene scene(host);
    scene.addMesh();
    // Version 3.11 is served by the 3.1 initialiser. Its failure for want of a document is silent,
    // unlike that of the later versions, and the mesh it found is kept.
    H::setVersion(3.11);
    H::init(host.hostData);
    EXPECT_TRUE(s_messages.empty());
    EXPECT_TRUE(H::s_meshIsValid);
    EXPECT_FALSE(H::s_docIsValid);
}

TEST_F(InitTest, InitForgetsTheStateOfAnEarlierHost)
{
    SimulatedHost host(kHostBuilds[kBuild312]);
    HostScene scene(host);
    scene.addAll();
    H::setVersion(3.12);
    H::init(host.hostData);
    ASSERT_TRUE(H::s_meshIsValid);
    // The second init sees an empty mesh slot. Groups add up within one init, but each init starts
    // afresh; otherwise the old mesh pointers would stay valid for a mesh the host no longer
    // offers.
    host.hostData[4] = nullptr;
    H::init(host.hostData);
    expectMeshCleared();
    EXPECT_TRUE(H::s_docIsValid);
}

} // namespace
