// The settings and initialisation entry points, called through the loaded plug-in as the host does.
#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "Command.h"
#include "PluginLoader.h"
#include "STLPlugin_Impl.h"

#include <cmath>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// The members are references into the loaded library, so each read gives the value at that moment
// and one object serves before and after a call. They must not be used once the loader they came
// from is gone. The variables are C++ statics, hence the mangled names.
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

// The lookup uses plain names, which succeeds only for functions exported with C linkage; a C++
// function would be found under its mangled name alone.
TEST(STLPlugin, ExportsTheEntryPointsWithCLinkage)
{
    // RTLD_NOW resolves every function when the library is loaded, so an unresolved one fails here
    // and not at its first call.
    void* self = dlopen(QV_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(self, nullptr) << dlerror();
    for (const char* name : {"InitExporter",
                             "DeclareFlipAndSwitch",
                             "DeclareBinaryOrASCII",
                             "DeclareHeight",
                             "DeclareExportVertexColors",
                             "DeclareWorkerThreads",
                             "DeclareUpAxis",
                             "DeclareRepair",
                             "Export3MFAllDeclaredOrv",
                             "StartDeclareOrvFiles",
                             "AddOneOrvFile",
                             "SetTextureFileNameForLastOrv",
                             "DeclareLastOrvInvisible",
                             "EndDeclareOrvFiles",
                             "DeleteDeclaredOrvFiles",
                             "SetCopySrc",
                             "DoCopyTo",
                             "FileDelete",
                             "System",
                             "GetNumProcs",
                             "PrintInLog",
                             "CheckAllDeclaredOrv"})
        EXPECT_NE(dlsym(self, name), nullptr) << name;
    dlclose(self);
}

// Every class is exported, yet the plug-in's calls to its own functions bind inside it: no call
// goes through the PLT to a function the plug-in defines.
TEST(STLPlugin, OwnCallsBindLocally)
{
    // Two listings are compared: the functions the plug-in defines, from nm, and the calls in its
    // disassembly that go to a PLT entry. A name found in both is a call that another library
    // could take over.
    const std::string plugin = Command::quoted(QV_PLUGIN_PATH);
    const Command defined = Command::run("nm -D --defined-only " + plugin);
    const Command code = Command::run("objdump -d --no-show-raw-insn " + plugin);
    ASSERT_EQ(defined.status, 0);
    ASSERT_EQ(code.status, 0);
    std::set<std::string> own;
    std::istringstream symbols(defined.out);
    // Each line has three words, such as "0000000000012340 T name". Undefined symbols have no
    // address and would shift the words, so the --defined-only above is needed. T is ordinary
    // code; W is weak code, such as inline functions and template instances.
    for (std::string address, kind, name; symbols >> address >> kind >> name;)
        if (kind == "T" || kind == "W")
            own.insert(name);
    // An empty or misread list would let the last check pass without testing anything. The size
    // and one known function guard against that.
    ASSERT_GT(own.size(), 500u);
    ASSERT_TRUE(own.count("_ZN12QvNumberText6detail5slowGEdPc"));
    std::set<std::string> throughPlt;
    std::istringstream lines(code.out);
    for (std::string line; std::getline(lines, line);) {
        // For "call 1234 <name@plt>" the search finds "@plt>", goes back to the nearest "<" and
        // takes the text between. The tests for npos come before substr in the condition, so a
        // line without a PLT entry is dropped before its positions are used.
        const size_t plt = line.find("@plt>");
        const size_t open = line.rfind('<', plt);
        if (line.find("call") != std::string::npos && plt != std::string::npos && open != std::string::npos &&
            own.count(line.substr(open + 1, plt - open - 1)))
            throughPlt.insert(line.substr(open + 1, plt - open - 1));
    }
    // The message is built only when the check fails, that is when the set has a first element to
    // show.
    EXPECT_TRUE(throughPlt.empty()) << *throughPlt.begin();
}

// No entry point is called before the reads, so these are the values the library itself starts
// with.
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
    // The setting is held by reference, so the loop reads its value after each call. The word must
    // match whole but in any case: "BiNaRy" turns binary on, while "BIN" and "BINARY " with its
    // trailing space turn it off. On and off mostly take turns, so a call that changed nothing
    // would be noticed.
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
            // Clearing first makes the count of one line apply to this call alone.
            plugin.logLines.clear();
            EXPECT_EQ(plugin.call(c.entry, text), 0.0f);
            EXPECT_EQ(c.setting, on) << c.entry << " " << (text ? text : "null");
            ASSERT_EQ(plugin.logLines.size(), 1u);
            // A null text is logged as the prefix with nothing after it.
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
    // The height is taken from the number; the text passed with it has no effect on the value or
    // on the log.
    EXPECT_EQ(plugin.call("DeclareHeight", "ignored", 50), 0.0f);
    EXPECT_EQ(settings.height, 50.0);
    // Three calls give four lines: the row of dashes is expected once, before the flip line, and
    // the second height has none. Numbers are logged with six decimals, so -12.5 reads -12.500000.
    const std::vector<std::string> expected = {
        "DeclareHeight called : -12.500000",
        "------------------------------------",
        "DeclareFlipAndSwitch called : 5.250000",
        "DeclareHeight called : 50.000000",
    };
    EXPECT_EQ(plugin.logLines, expected);
}

// The request is kept as given; any other value leaves it as it was. The count an export starts
// is settled from it in one place: 0 and 1 are none, never more than one per CPU, for -1 no more
// than the export's work pays for, and one worker alone none.
TEST(STLPlugin, DeclareWorkerThreadsKeepsOnlyACountOrMinusOne)
{
    PluginLoader plugin;
    int& workers = plugin.variable<int>("_ZN14STLPlugin_Impl15s_workerThreadsE");
    // The function is reached by its mangled name, which the compiler cannot check against this
    // pointer type; a changed signature has to be followed here by hand.
    const auto exportWorkers = reinterpret_cast<int (*)(int)>(plugin.symbol("_ZN14STLPlugin_Impl13exportWorkersEi"));
    ASSERT_NE(exportWorkers, nullptr);
    EXPECT_EQ(workers, 0);
    // The CPU count is asked of the plug-in, so the expected numbers fit the machine the test runs
    // on.
    const int procs = static_cast<int>(plugin.call("GetNumProcs"));
    // One worker becomes none. With 2 CPUs a request for 4 gives min(4, 2) = 2; with a single CPU
    // it gives 1, and so 0.
    const auto settled = [procs](int n) { return n > 1 ? n : 0; };
    // The rows depend on their order, as a refused value keeps what the row before left: 2.5 keeps
    // -1, and -0.5 keeps 7. Cutting off the fraction first would turn -0.5 into an acceptable 0,
    // and 3e9 does not fit an int, so the number has to be tested before it is converted.
    const struct {
        double value;
        float result;
        int kept;
        int started;
        int startedPayingUpTo3;
    } cases[] = {
        {4, 0, 4, settled(std::min(4, procs)), settled(std::min(4, procs))},
        {1, 0, 1, 0, 0},
        {-1, 0, -1, settled(procs), settled(std::min(3, procs))},
        {2.5, -1, -1, settled(procs), settled(std::min(3, procs))},
        {0, 0, 0, 0, 0},
        {-2, -1, 0, 0, 0},
        {NAN, -1, 0, 0, 0},
        {INFINITY, -1, 0, 0, 0},
        {3e9, -1, 0, 0, 0},
        {7, 0, 7, settled(std::min(7, procs)), settled(std::min(7, procs))},
        {-0.5, -1, 7, settled(std::min(7, procs)), settled(std::min(7, procs))},
        {2, 0, 2, settled(std::min(2, procs)), settled(std::min(2, procs))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plugin.call("DeclareWorkerThreads", nullptr, c.value), c.result) << c.value;
        EXPECT_EQ(workers, c.kept) << c.value;
        // An argument of 0 sets no limit: a request of -1 then gives one worker per CPU.
        EXPECT_EQ(exportWorkers(0), c.started) << c.value;
        // The limit of 3 touches the request of -1 alone. With 8 CPUs, -1 gives 3 workers while a
        // request for 7 still gives 7.
        EXPECT_EQ(exportWorkers(3), c.startedPayingUpTo3) << c.value;
    }
}

// The return value tells whether this was the first call, but the version is set each time, even
// when the answer is 0.
TEST(STLPlugin, InitExporterReportsTheFirstCallAndPassesEveryVersionOn)
{
    PluginLoader plugin;
    Settings settings(plugin);
    EXPECT_EQ(plugin.call("InitExporter", nullptr, 3.12), 1.0f);
    // The version is kept in hundredths, 3.12 as 312 and 3.1 as 310. The -1 below does not follow
    // this and is kept as 1.
    EXPECT_EQ(settings.version, 312);
    EXPECT_EQ(plugin.call("InitExporter", nullptr, 3.1), 0.0f);
    EXPECT_EQ(settings.version, 310);
    EXPECT_EQ(plugin.call("InitExporter", nullptr, -1), 0.0f);
    EXPECT_EQ(settings.version, 1);
    EXPECT_EQ(plugin.logLines, std::vector<std::string>(3, "Init LogServer in InitExporter(...)"));
    EXPECT_TRUE(plugin.variable<bool>("_ZN11QvLogServer13m_initializedE"));
}

// Both copies are open at once. The second answers 1 although the first is initialised, and the
// first still answers 0 afterwards, so each has its own static variables. The other tests rely on
// this for their starting values.
TEST(STLPlugin, EachLoadStartsAfresh)
{
    PluginLoader first;
    EXPECT_EQ(first.call("InitExporter", nullptr, 3.12), 1.0f);
    PluginLoader second;
    EXPECT_EQ(second.call("InitExporter", nullptr, 3.12), 1.0f);
    EXPECT_EQ(first.call("InitExporter", nullptr, 3.12), 0.0f);
}

// guard is called directly here. The lambdas that only throw need "-> float", since their return
// type would otherwise be void. The thrown int shows that exceptions outside std::exception are
// caught as well.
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
    // Work done before the exception stays: guard turns the failure into -1 and undoes nothing.
    EXPECT_EQ(changed, 1);
}
