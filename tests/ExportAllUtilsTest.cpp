// The declared mesh-file list and the placement functions, through the loaded plug-in.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "BBox.h"
#include "PluginLoader.h"
#include "QvArray.h"
#include "QvMatrix4f.h"
#include "QvString.h"
#include "TempDir.h"

namespace {

// References to the plug-in's own lists, not copies: a test sees each change without fetching them
// again, and a Lists must not be used after its PluginLoader is gone.
struct Lists {
    QvArray<QvString>& names;
    QvArray<QvString>& textures;
    QvArray<char>& visibility;

    template <class T>
    static T& list(const PluginLoader& plugin, const char* accessor)
    {
        // A reference has to bind to something, so a missing accessor yields an empty list instead
        // of a call through a null pointer. There is one such list per type, which names and
        // textures would then share.
        static T dummy;
        // The accessors are C++ functions looked up by mangled name. Such a name does not encode
        // the return type, so nothing checks that T matches what the accessor returns; the caller
        // has to get it right.
        auto get = reinterpret_cast<T& (*)()>(plugin.symbol(accessor));
        return get ? get() : dummy;
    }

    explicit Lists(const PluginLoader& plugin)
        : names(list<QvArray<QvString>>(plugin, "_Z23getDeclaredOrvFileNamesv")),
          textures(list<QvArray<QvString>>(plugin, "_Z27getDeclaredTextureFileNamesv")),
          visibility(list<QvArray<char>>(plugin, "_Z28getDeclaredOrvFileVisibilityv"))
    {
    }
};

std::vector<std::string> texts(const QvArray<QvString>& list)
{
    std::vector<std::string> out;
    // A null text is spelled out, so that a null name and an empty one compare as different.
    for (const QvString& s : list)
        out.push_back(s.c_str() ? s.c_str() : "<null>");
    return out;
}

} // namespace

TEST(ExportAllUtils, DeclaresNamesTexturesAndVisibility)
{
    PluginLoader plugin;
    Lists lists(plugin);
    EXPECT_EQ(plugin.call("StartDeclareOrvFiles"), 0.0f);
    EXPECT_EQ(plugin.call("AddOneOrvFile", "/m/a"), 0.0f);
    EXPECT_EQ(plugin.call("AddOneOrvFile", "/m/b"), 0.0f);
    // Applies to the entry added last, /m/b. The next call overwrites it with /t/b.jpg, while /m/a
    // keeps its default texture, its own mesh name.
    EXPECT_EQ(plugin.call("SetTextureFileNameForLastOrv", "/t/first.jpg"), 0.0f);
    EXPECT_EQ(plugin.call("SetTextureFileNameForLastOrv", "/t/b.jpg"), 0.0f);
    // A null name still takes an entry, and the invisible mark that follows lands on it:
    // visibility ends as 1, 1, 0, 1.
    EXPECT_EQ(plugin.call("AddOneOrvFile", nullptr), 0.0f);
    EXPECT_EQ(plugin.call("DeclareLastOrvInvisible"), 0.0f);
    EXPECT_EQ(plugin.call("EndDeclareOrvFiles"), 0.0f);
    // Ending the declaration does not close the list: a later file is still appended, and a name
    // already present is kept a second time.
    EXPECT_EQ(plugin.call("AddOneOrvFile", "/m/a"), 0.0f);

    EXPECT_EQ(texts(lists.names), (std::vector<std::string>{"/m/a", "/m/b", "<null>", "/m/a"}));
    EXPECT_EQ(texts(lists.textures), (std::vector<std::string>{"/m/a", "/t/b.jpg", "<null>", "/m/a"}));
    EXPECT_EQ(std::vector<char>(lists.visibility.begin(), lists.visibility.end()), (std::vector<char>{1, 1, 0, 1}));
    // The null name is logged as empty text, so that line ends after the colon and space.
    const std::vector<std::string> log = {
        "StartDeclareOrvFiles called.",
        "AddOneOrvFile called : /m/a",
        "AddOneOrvFile called : /m/b",
        "SetTextureFileNameForLastOrv called : /t/first.jpg",
        "SetTextureFileNameForLastOrv called : /t/b.jpg",
        "AddOneOrvFile called : ",
        "DeclareLastOrvInvisible called",
        "EndDeclareOrvFiles called.",
        "AddOneOrvFile called : /m/a",
    };
    EXPECT_EQ(plugin.logLines, log);

    // A new start clears the three lists together; they are parallel, one entry per declared file.
    EXPECT_EQ(plugin.call("StartDeclareOrvFiles"), 0.0f);
    EXPECT_TRUE(lists.names.empty());
    EXPECT_TRUE(lists.textures.empty());
    EXPECT_TRUE(lists.visibility.empty());
}

TEST(ExportAllUtils, LastFileOperationsOnAnEmptyListChangeNothing)
{
    PluginLoader plugin;
    Lists lists(plugin);
    EXPECT_EQ(plugin.call("StartDeclareOrvFiles"), 0.0f);
    // With no last entry to act on, both calls still return 0 and add nothing; the texture call is
    // logged all the same.
    EXPECT_EQ(plugin.call("DeclareLastOrvInvisible"), 0.0f);
    EXPECT_EQ(plugin.call("SetTextureFileNameForLastOrv", "/t/x.jpg"), 0.0f);
    EXPECT_TRUE(lists.names.empty());
    EXPECT_TRUE(lists.textures.empty());
    EXPECT_TRUE(lists.visibility.empty());
    EXPECT_EQ(plugin.logLines.back(), "SetTextureFileNameForLastOrv called : /t/x.jpg");
}

TEST(ExportAllUtils, DeleteDeclaredFilesKeepsTheNames)
{
    TempDir dir;
    const std::string a = dir.write("a.orv", "x");
    const std::string b = dir.write("b.orv", "y");
    const std::string keep = dir.write("keep.orv", "z");
    PluginLoader plugin;
    Lists lists(plugin);
    plugin.call("StartDeclareOrvFiles");
    plugin.call("AddOneOrvFile", a.c_str());
    // A file that does not exist must neither fail the call nor stop it before the entry after it.
    plugin.call("AddOneOrvFile", dir.file("missing.orv").c_str());
    // The name carries a prefix that is not part of the path on disk, yet b itself must be
    // deleted.
    plugin.call("AddOneOrvFile", ("Disk:" + b).c_str());
    EXPECT_EQ(plugin.call("DeleteDeclaredOrvFiles"), 0.0f);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_TRUE(std::filesystem::exists(keep));
    // Deleting removes the files and leaves their declarations, the missing one included.
    EXPECT_EQ(lists.names.size(), 3u);
    EXPECT_EQ(plugin.logLines.back(), "DeleteDeclaredOrvFiles called.");
}

TEST(ExportAllUtils, PlacementFunctions)
{
    PluginLoader plugin;
    using Grow = void (*)(BBox&, const QvArray<QvVector3f>&);
    using Plain = void (*)(QvMatrix4f&, float, const BBox&);
    using Flags = void (*)(QvMatrix4f&, float, bool, bool, bool, bool, const BBox&);
    using Code = void (*)(QvMatrix4f&, float, int, const BBox&);
    // The mangled names spell out the parameter types, which is how the three buildMatrix
    // overloads are told apart: f, fbbbb and fi before the box. The function types above must
    // agree with them, as the casts check nothing.
    auto add = reinterpret_cast<Grow>(plugin.symbol("_Z17addVerticesToBBoxR4BBoxRK7QvArrayI10QvVector3fE"));
    auto get = reinterpret_cast<Grow>(plugin.symbol("_Z15getVerticesBBoxR4BBoxRK7QvArrayI10QvVector3fE"));
    auto plain = reinterpret_cast<Plain>(plugin.symbol("_Z11buildMatrixR10QvMatrix4ffRK4BBox"));
    auto flags = reinterpret_cast<Flags>(plugin.symbol("_Z11buildMatrixR10QvMatrix4ffbbbbRK4BBox"));
    auto code = reinterpret_cast<Code>(plugin.symbol("_Z11buildMatrixR10QvMatrix4ffiRK4BBox"));
    ASSERT_TRUE(add && get && plain && flags && code);

    // add grows the box it is given; get measures the vertices alone.
    const QvArray<QvVector3f> vertices = {{0, 0, 0}, {2, 4, 6}};
    // The box starts partly outside the vertices. Growing it keeps the minimum at -1 and raises
    // the maximum to (2, 4, 6); measuring must discard the old bounds and return (0, 0, 0) as the
    // minimum.
    BBox grown(QvVector3f(-1, -1, -1), QvVector3f(1, 1, 1));
    add(grown, vertices);
    EXPECT_EQ(grown.getMin(), QvVector3f(-1, -1, -1));
    EXPECT_EQ(grown.getMax(), QvVector3f(2, 4, 6));
    BBox measured(QvVector3f(-1, -1, -1), QvVector3f(1, 1, 1));
    get(measured, vertices);
    EXPECT_EQ(measured.getMin(), QvVector3f(0, 0, 0));
    EXPECT_EQ(measured.getMax(), QvVector3f(2, 4, 6));

    // The flip-and-switch forms give the plain form's matrix whatever their flags: for a box
    // with height and for a flat one (the identity).
    for (const BBox& box : {measured, BBox(QvVector3f(0, 3, 0), QvVector3f(5, 3, 5))}) {
        QvMatrix4f expected;
        plain(expected, 10.0f, box);
        // Sixteen values cover each combination of the four flags; c = 5, for example, sets the
        // first and the third.
        for (int c = 0; c < 16; ++c) {
            QvMatrix4f byCode, byFlags;
            // Both matrices start with a scale of 7, so a function that leaves its matrix
            // untouched is caught, also for the flat box where the identity is expected.
            byCode.setScale(QvVector3f(7, 7, 7));
            byFlags.setScale(QvVector3f(7, 7, 7));
            code(byCode, 10.0f, c, box);
            flags(byFlags, 10.0f, c & 1, c & 2, c & 4, c & 8, box);
            for (const QvMatrix4f* m : {&byCode, &byFlags}) {
                // Compared bit for bit, which is stricter than float equality: 0 and -0 would
                // differ.
                EXPECT_EQ(std::memcmp(m->getValue(), expected.getValue(), 16 * sizeof(float)), 0) << c;
                EXPECT_EQ(m->getType(), expected.getType()) << c;
            }
        }
    }
    QvMatrix4f placed;
    plain(placed, 10.0f, measured);
    // The box is 4 high, so height 10 gives a scale of 2.5 and (2, 4, 6) lands on (5, 10, 15).
    EXPECT_EQ(placed.multVec3f(QvVector3f(2, 4, 6)), QvVector3f(5, 10, 15));
}
