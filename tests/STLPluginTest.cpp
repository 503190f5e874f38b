// The settings and initialisation entry points, called through the loaded plug-in as the host does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "PluginLoader.h"
#include "STLPlugin_Impl.h"

#include <new>
#include <stdexcept>
#include <vector>

namespace {

struct Settings {
    bool& binary;
    bool& colors;
    double& height;
    double& flipAndSwitch;
    int& version;

    explicit Settings(const PluginLoader& plugin)
        : binary(plugin.variable<bool>("_ZN14STLPlugin_Impl17s_binarySTLExportE")),
          colors(plugin.variable<bool>("_ZN14STLPlugin_Impl20s_exportVertexColorsE")),
          height(plugin.variable<double>("_ZN14STLPlugin_Impl16s_declaredHeightE")),
          flipAndSwitch(plugin.variable<double>("_ZN14STLPlugin_Impl27s_declaredFlipAndSwitchCodeE")),
          version(plugin.variable<int>("_ZN12YaldirHelper9s_versionE"))
    {
    }
};

} // namespace

TEST(STLPlugin, ExportsTheEntryPointsWithCLinkage)
{
    void* self = dlopen(QV_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(self, nullptr) << dlerror();
    for (const char* name :
         {"InitExporter", "DeclareFlipAndSwitch", "DeclareBinaryOrASCII", "DeclareHeight", "DeclareExportVertexColors",
          "DeclareUpAxis", "Export3MFAllDeclaredOrv", "StartDeclareOrvFiles", "AddOneOrvFile",
          "SetTextureFileNameForLastOrv", "DeclareLastOrvInvisible", "EndDeclareOrvFiles", "DeleteDeclaredOrvFiles",
          "SetCopySrc", "DoCopyTo", "FileDelete", "System", "GetNumProcs", "PrintInLog"})
        EXPECT_NE(dlsym(self, name), nullptr) << name;
    dlclose(self);
}

TEST(STLPlugin, FreshLibraryHasTheInitialSettings)
{
    PluginLoader plugin;
    Settings settings(plugin);
    EXPECT_TRUE(settings.binary);
    EXPECT_FALSE(settings.colors);
    EXPECT_EQ(settings.height, 0.0);
    EXPECT_EQ(settings.flipAndSwitch, 0.0);
    EXPECT_EQ(settings.version, 0);
}

// The two text settings: which texts turn them on, and the line each call logs.
TEST(STLPlugin, TextSettings)
{
    PluginLoader plugin;
    Settings settings(plugin);
    struct Case {
        const char* entry;
        const char* logPrefix;
        bool& setting;
        std::vector<std::pair<const char*, bool>> texts;
    } cases[] = {
        {"DeclareBinaryOrASCII",
         "DeclareBinaryOrASCII called => ",
         settings.binary,
         {{"ascii", false},
          {"binary", true},
          {"ASCII", false},
          {"Binary", true},
          {"BINARY ", false},
          {"BINARY", true},
          {"BIN", false},
          {"BiNaRy", true},
          {"", false},
          {nullptr, false}}},
        {"DeclareExportVertexColors",
         "DeclareExportVertexColors called: ",
         settings.colors,
         {{"yes", true}, {"Y", false}, {"YES", true}, {"TRUE", false}, {"Yes", true}, {nullptr, false}}},
    };
    for (const Case& c : cases)
        for (const auto& [text, on] : c.texts) {
            plugin.logLines.clear();
            EXPECT_EQ(plugin.call(c.entry, text), 0.0f);
            EXPECT_EQ(c.setting, on) << c.entry << " " << (text ? text : "null");
            ASSERT_EQ(plugin.logLines.size(), 1u);
            EXPECT_EQ(plugin.logLines[0], std::string(c.logPrefix) + (text ? text : ""));
        }
}

TEST(STLPlugin, DeclareHeightAndFlipAndSwitchKeepTheNumber)
{
    PluginLoader plugin;
    Settings settings(plugin);
    EXPECT_EQ(plugin.call("DeclareHeight", nullptr, -12.5), 0.0f);
    EXPECT_EQ(settings.height, -12.5);
    EXPECT_EQ(plugin.call("DeclareFlipAndSwitch", nullptr, 5.25), 0.0f);
    EXPECT_EQ(settings.flipAndSwitch, 5.25);
    EXPECT_EQ(plugin.call("DeclareHeight", "ignored", 50), 0.0f);
    EXPECT_EQ(settings.height, 50.0);
    const std::vector<std::string> expected = {
        "DeclareHeight called : -12.500000",
        "------------------------------------",
        "DeclareFlipAndSwitch called : 5.250000",
        "DeclareHeight called : 50.000000",
    };
    EXPECT_EQ(plugin.logLines, expected);
}

TEST(STLPlugin, InitExporterReportsTheFirstCallAndPassesEveryVersionOn)
{
    PluginLoader plugin;
    Settings settings(plugin);
    EXPECT_EQ(plugin.call("InitExporter", nullptr, 3.12), 1.0f);
    EXPECT_EQ(settings.version, 312);
    EXPECT_EQ(plugin.call("InitExporter", nullptr, 3.1), 0.0f);
    EXPECT_EQ(settings.version, 310);
    EXPECT_EQ(plugin.call("InitExporter", nullptr, -1), 0.0f);
    EXPECT_EQ(settings.version, 1);
    EXPECT_EQ(plugin.logLines, std::vector<std::string>(3, "Init LogServer in InitExporter(...)"));
    EXPECT_TRUE(plugin.variable<bool>("_ZN11QvLogServer13m_initializedE"));
}

TEST(STLPlugin, EachLoadStartsAfresh)
{
    PluginLoader first;
    EXPECT_EQ(first.call("InitExporter", nullptr, 3.12), 1.0f);
    PluginLoader second;
    EXPECT_EQ(second.call("InitExporter", nullptr, 3.12), 1.0f);
    EXPECT_EQ(first.call("InitExporter", nullptr, 3.12), 0.0f);
}

TEST(STLPlugin, GuardTurnsEveryExceptionIntoMinusOne)
{
    EXPECT_EQ(STLPlugin_Impl::guard([] { return 7.0f; }), 7.0f);
    EXPECT_EQ(STLPlugin_Impl::guard([]() -> float { throw std::bad_alloc(); }), -1.0f);
    EXPECT_EQ(STLPlugin_Impl::guard([]() -> float { throw 42; }), -1.0f);
    int changed = 0;
    EXPECT_EQ(STLPlugin_Impl::guard([&]() -> float {
                  changed = 1;
                  throw std::runtime_error("late");
              }),
              -1.0f);
    EXPECT_EQ(changed, 1);
}
