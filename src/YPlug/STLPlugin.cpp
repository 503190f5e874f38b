// STLPlugin: each entry point hands its arguments to STLPlugin_Impl inside the entry guard.
#include "STLPlugin.h"

#include "STLPlugin_Impl.h"

QV_ENTRY_POINT(InitExporter)
{
    return STLPlugin_Impl::guard([&] { return STLPlugin_Impl::initExporter(value); });
}

QV_ENTRY_POINT(DeclareFlipAndSwitch)
{
    return STLPlugin_Impl::guard([&] { return STLPlugin_Impl::declareFlipAndSwitch(value); });
}

QV_ENTRY_POINT(DeclareBinaryOrASCII)
{
    return STLPlugin_Impl::guard([&] { return STLPlugin_Impl::declareBinaryOrASCII(text); });
}

QV_ENTRY_POINT(DeclareHeight)
{
    return STLPlugin_Impl::guard([&] { return STLPlugin_Impl::declareHeight(value); });
}

QV_ENTRY_POINT(DeclareExportVertexColors)
{
    return STLPlugin_Impl::guard([&] { return STLPlugin_Impl::declareExportVertexColors(text); });
}
