// Tests that the plug-in exports the host bridge, and that the bridge inside a loaded plug-in
// survives a fault in host memory.
#include <gtest/gtest.h>

#include "PluginLoader.h"
#include "SimulatedHost.h"

namespace {

// Checks the host bridge as it exists inside the loaded plug-in, reached by symbol name. One test
// lists the functions and wrapper objects that must be exported; since the function names encode
// their parameter types, a changed signature fails as a missing symbol. The other points the
// plug-in's memory base at a simulated host, calls a document check through its address, and then
// breaks a window link to see the check answer false. The base has to be set before the first call
// and is cleared at the end.
TEST(BridgeExportTest, PluginExportsTheBridgeOperations)
{
    PluginLoader plugin;
    plugin.expectExports({
        "_ZN12YaldirHelper4initEPPc",
        "_ZN12YaldirHelper6init31EPPc",
        "_ZN12YaldirHelper7init312EPPc",
        "_ZN12YaldirHelper10init312B27EPPc",
        "_ZN12YaldirHelper10init312B43EPPc",
        "_ZN12YaldirHelper10init312B46EPPc",
        "_ZN12YaldirHelper13getRootWindowEP4YWin",
        "_ZN12YaldirHelper15getParentWindowEP4YWin",
        "_ZN12YaldirHelper17getWindowFromPathEP4YWinRK8QvString",
        "_ZN12YaldirHelper19getWindowChildIndexEP4YWin",
        "_ZN12YaldirHelper16disconnectWindowEP4YWin",
        "_ZN12YaldirHelper10moveWindowEP4YWinS1_i",
        "_ZN12YaldirHelper15initProgressBarEP4YWin",
        "_ZN12YaldirHelper16initProgressBar2EP4YWinS1_",
        "_ZN12YaldirHelper18setProgressBarTextEP4YWinPKc",
        "_ZN12YaldirHelper24setProgressBarPercentageEP4YWind",
        "_ZN12YaldirHelper26setProgressBarNoPercentageEP4YWini",
        "_ZN12YaldirHelper10runYScriptERK8QvString",
        "_ZN18YUtilWrapper312B4610runYScriptEP8YUtilityRK8QvString",
        "_ZN17YDocWrapperLayoutI8YBuild31E10docIsValidEP4YDoc",
        "_ZN17YDocWrapperLayoutI12YBuild312B46E15getFullPathNameEP4YWin",
        "_ZN18QvExceptionService16exceptionHandlerEP20ExceptionInformation",
        "_ZN18QvExceptionCatcher5startEv",
        "_ZN11YHostMemory6s_baseE",
        "s_docWrapper31",
        "s_docWrapper312",
        "s_docWrapper312B27",
        "s_docWrapper312B43",
        "s_docWrapper312B46",
        "s_utilWrapper312B46",
    });
}

TEST(BridgeExportTest, PluginsDocumentCheckTurnsAFaultIntoFalse)
{
    PluginLoader plugin;
    SimulatedHost host(kHostBuilds[kBuild31]);
    // A reference to the variable inside the plug-in, so assigning to base changes what the bridge
    // code there reads.
    unsigned char*& base = plugin.variable<unsigned char*>("_ZN11YHostMemory6s_baseE");
    base = host.native(0);
    using DocIsValid = bool (*)(void* wrapper, YDoc* doc);
    // A member function called through a plain pointer: on this platform's C++ ABI the object
    // travels as a hidden first argument, which the wrapper parameter stands for.
    auto docIsValid =
        reinterpret_cast<DocIsValid>(plugin.symbol("_ZN17YDocWrapperLayoutI8YBuild31E10docIsValidEP4YDoc"));
    void* wrapper = plugin.symbol("s_docWrapper31");
    ASSERT_NE(docIsValid, nullptr);

    const uint32_t top = host.window(), view = host.window();
    host.appendChild(top, view);
    const uint32_t doc = host.document(view);
    EXPECT_TRUE(docIsValid(wrapper, host.doc(doc)));
    // The view's parent is top, so a walk up from the document reads top's parent link, which now
    // leads to memory that cannot be read. The fault must end in false, not in the end of the
    // process.
    host.put<uint32_t>(top + host.build().winParent, SimulatedHost::kNoAccess);
    EXPECT_FALSE(docIsValid(wrapper, host.doc(doc)));
    // host is destroyed before plugin, in reverse order of declaration; the plug-in must not keep
    // an address into it.
    base = nullptr;
}

} // namespace
