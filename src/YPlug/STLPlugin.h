// STLPlugin: the entry points that host scripts call by name.
//
// Every entry point has the plug-in calling convention: C linkage, seven arguments (the script's
// text, its number, two script memory blocks with their sizes, the host data) and a float result.
#pragma once

#define QV_ENTRY_POINT(name)                                                                                           \
    extern "C" __attribute__((visibility("default"))) float name(                                                      \
        [[maybe_unused]] char* text, [[maybe_unused]] double value, [[maybe_unused]] char* mem1,                       \
        [[maybe_unused]] int mem1Size, [[maybe_unused]] char* mem2, [[maybe_unused]] int mem2Size,                     \
        [[maybe_unused]] char** hostData)

// The same entry point a second time under the decorated name of an overloadable function
// with the seven parameters (a C++ function of that name would clash with the C one).
#define QV_DECORATED_ENTRY_POINT(name, decorated)                                                                      \
    extern "C" __attribute__((visibility("default"))) float name##Decorated(char* text, double value, char* mem1,      \
                                                                            int mem1Size, char* mem2, int mem2Size,    \
                                                                            char** hostData) __asm__(decorated)

using QvEntryPoint = float (*)(char*, double, char*, int, char*, int, char**);

QV_ENTRY_POINT(InitExporter);
QV_ENTRY_POINT(DeclareFlipAndSwitch);
QV_ENTRY_POINT(DeclareBinaryOrASCII);
QV_ENTRY_POINT(DeclareHeight);
QV_ENTRY_POINT(DeclareExportVertexColors);
QV_ENTRY_POINT(DeclareWorkerThreads);
QV_ENTRY_POINT(DeclareUpAxis);
QV_ENTRY_POINT(DeclareObjectsApart);
QV_ENTRY_POINT(DeclareMetadata);
QV_ENTRY_POINT(DeclareThumbnail);
QV_ENTRY_POINT(DeclareFilaments);
QV_ENTRY_POINT(DeclareRepair);

QV_ENTRY_POINT(StartDeclareOrvFiles);
QV_ENTRY_POINT(AddOneOrvFile);
QV_ENTRY_POINT(SetTextureFileNameForLastOrv);
QV_ENTRY_POINT(DeclareLastOrvInvisible);
QV_ENTRY_POINT(EndDeclareOrvFiles);
QV_ENTRY_POINT(DeleteDeclaredOrvFiles);

QV_ENTRY_POINT(InitBBox3D);
QV_ENTRY_POINT(AddBBox3D);
QV_ENTRY_POINT(GetBBoxFromOrvFile);

QV_ENTRY_POINT(ExportSTLAllDeclaredOrv);
QV_ENTRY_POINT(ExportVRMLAllDeclaredOrv);
QV_ENTRY_POINT(CheckAllDeclaredOrv);
QV_ENTRY_POINT(Export3MFAllDeclaredOrv);
QV_ENTRY_POINT(ExportPreviewAllDeclaredOrv);

QV_ENTRY_POINT(SetCopySrc);
QV_ENTRY_POINT(DoCopyTo);
QV_ENTRY_POINT(FileDelete);
QV_ENTRY_POINT(System);
QV_ENTRY_POINT(GetNumProcs);
QV_ENTRY_POINT(PrintInLog);

QV_DECORATED_ENTRY_POINT(InitBBox3D, "_Z10InitBBox3DPcdS_iS_iPS_");
QV_DECORATED_ENTRY_POINT(AddBBox3D, "_Z9AddBBox3DPcdS_iS_iPS_");
QV_DECORATED_ENTRY_POINT(GetBBoxFromOrvFile, "_Z18GetBBoxFromOrvFilePcdS_iS_iPS_");
