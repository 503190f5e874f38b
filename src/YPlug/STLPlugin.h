// STLPlugin: the entry points that host scripts call by name.
//
// Every entry point has the plug-in calling convention: C linkage, seven arguments (the script's
// text, its number, two script memory blocks with their sizes, the host data) and a float result.
#pragma once

#define QV_ENTRY_POINT(name)                                                                    \
    extern "C" __attribute__((visibility("default"))) float name(                              \
        [[maybe_unused]] char* text, [[maybe_unused]] double value, [[maybe_unused]] char* mem1, \
        [[maybe_unused]] int mem1Size, [[maybe_unused]] char* mem2,                            \
        [[maybe_unused]] int mem2Size, [[maybe_unused]] char** hostData)

using QvEntryPoint = float (*)(char*, double, char*, int, char*, int, char**);

QV_ENTRY_POINT(InitExporter);
QV_ENTRY_POINT(DeclareFlipAndSwitch);
QV_ENTRY_POINT(DeclareBinaryOrASCII);
QV_ENTRY_POINT(DeclareHeight);
QV_ENTRY_POINT(DeclareExportVertexColors);

QV_ENTRY_POINT(StartDeclareOrvFiles);
QV_ENTRY_POINT(AddOneOrvFile);
QV_ENTRY_POINT(SetTextureFileNameForLastOrv);
QV_ENTRY_POINT(DeclareLastOrvInvisible);
QV_ENTRY_POINT(EndDeclareOrvFiles);
QV_ENTRY_POINT(DeleteDeclaredOrvFiles);

QV_ENTRY_POINT(SetCopySrc);
QV_ENTRY_POINT(DoCopyTo);
QV_ENTRY_POINT(FileDelete);
QV_ENTRY_POINT(System);
QV_ENTRY_POINT(GetNumProcs);
QV_ENTRY_POINT(PrintInLog);
