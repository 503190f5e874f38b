// The declared mesh-file list, through the loaded plug-in.
#include <filesystem>
#include <gtest/gtest.h>

#include "PluginLoader.h"
#include "QvArray.h"
#include "QvString.h"
#include "TempDir.h"

namespace {

struct Lists {
    QvArray<QvString>& names;
    QvArray<QvString>& textures;
    QvArray<char>& visibility;

    template <class T>
    static T& list(const PluginLoader& plugin, const char* accessor)
    {
        static T dummy;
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
    EXPECT_EQ(plugin.call("SetTextureFileNameForLastOrv", "/t/first.jpg"), 0.0f);
    EXPECT_EQ(plugin.call("SetTextureFileNameForLastOrv", "/t/b.jpg"), 0.0f);
    EXPECT_EQ(plugin.call("AddOneOrvFile", nullptr), 0.0f);
    EXPECT_EQ(plugin.call("DeclareLastOrvInvisible"), 0.0f);
    EXPECT_EQ(plugin.call("EndDeclareOrvFiles"), 0.0f);
    EXPECT_EQ(plugin.call("AddOneOrvFile", "/m/a"), 0.0f);

    EXPECT_EQ(texts(lists.names), (std::vector<std::string>{"/m/a", "/m/b", "<null>", "/m/a"}));
    EXPECT_EQ(texts(lists.textures), (std::vector<std::string>{"/m/a", "/t/b.jpg", "<null>", "/m/a"}));
    EXPECT_EQ(std::vector<char>(lists.visibility.begin(), lists.visibility.end()), (std::vector<char>{1, 1, 0, 1}));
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
    plugin.call("AddOneOrvFile", dir.file("missing.orv").c_str());
    plugin.call("AddOneOrvFile", ("Disk:" + b).c_str());
    EXPECT_EQ(plugin.call("DeleteDeclaredOrvFiles"), 0.0f);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_TRUE(std::filesystem::exists(keep));
    EXPECT_EQ(lists.names.size(), 3u);
    EXPECT_EQ(plugin.logLines.back(), "DeleteDeclaredOrvFiles called.");
}
