// STLPlugin: each entry point hands its arguments to its implementation inside the entry guard.
#include "STLPlugin.h"

#include "CheckAllUtils.h"
#include "ExportAllUtils.h"
#include "MiscUtils.h"
#include "STLPlugin_Impl.h"

// Defines the functions a host script calls by name, each forwarding to one static method. The
// macro supplies the common seven-argument signature, so the forwarded expression can name text,
// value, mem1 or mem1Size directly; guard runs it as a lambda before the entry point returns, so
// capturing by reference is enough. Settings and the declared file list live in statics between
// calls, so a script declares them before it calls an export or the check.
#define QV_GUARDED_ENTRY_POINT(name, ...)                                                                              \
    QV_ENTRY_POINT(name)                                                                                               \
    {                                                                                                                  \
        return STLPlugin_Impl::guard([&] { return __VA_ARGS__; });                                                     \
    }

QV_GUARDED_ENTRY_POINT(InitExporter, STLPlugin_Impl::initExporter(value))
QV_GUARDED_ENTRY_POINT(DeclareFlipAndSwitch, STLPlugin_Impl::declareFlipAndSwitch(value))
QV_GUARDED_ENTRY_POINT(DeclareBinaryOrASCII, STLPlugin_Impl::declareBinaryOrASCII(text))
QV_GUARDED_ENTRY_POINT(DeclareHeight, STLPlugin_Impl::declareHeight(value))
QV_GUARDED_ENTRY_POINT(DeclareExportVertexColors, STLPlugin_Impl::declareExportVertexColors(text))
QV_GUARDED_ENTRY_POINT(DeclareWorkerThreads, STLPlugin_Impl::declareWorkerThreads(value))
QV_GUARDED_ENTRY_POINT(DeclareUpAxis, STLPlugin_Impl::declareUpAxis(text))
QV_GUARDED_ENTRY_POINT(DeclareObjectsApart, STLPlugin_Impl::declareObjectsApart(value))
QV_GUARDED_ENTRY_POINT(DeclareMetadata, STLPlugin_Impl::declareMetadata(text))
QV_GUARDED_ENTRY_POINT(DeclareThumbnail, STLPlugin_Impl::declareThumbnail(value))
QV_GUARDED_ENTRY_POINT(DeclareFilaments, STLPlugin_Impl::declareFilaments(text, value))
QV_GUARDED_ENTRY_POINT(DeclareRepair, STLPlugin_Impl::declareRepair(value))

QV_GUARDED_ENTRY_POINT(StartDeclareOrvFiles, ExportAllUtils::startDeclareOrvFiles())
QV_GUARDED_ENTRY_POINT(AddOneOrvFile, ExportAllUtils::addOneOrvFile(text))
QV_GUARDED_ENTRY_POINT(SetTextureFileNameForLastOrv, ExportAllUtils::setTextureFileNameForLastOrv(text))
QV_GUARDED_ENTRY_POINT(DeclareLastOrvInvisible, ExportAllUtils::declareLastOrvInvisible())
QV_GUARDED_ENTRY_POINT(EndDeclareOrvFiles, ExportAllUtils::endDeclareOrvFiles())
QV_GUARDED_ENTRY_POINT(DeleteDeclaredOrvFiles, ExportAllUtils::deleteDeclaredOrvFiles())

QV_GUARDED_ENTRY_POINT(ExportSTLAllDeclaredOrv, ExportAllUtils::exportSTLAllDeclaredOrv(text))
QV_GUARDED_ENTRY_POINT(ExportVRMLAllDeclaredOrv, ExportAllUtils::exportVRMLAllDeclaredOrv(text))
QV_GUARDED_ENTRY_POINT(CheckAllDeclaredOrv, CheckAllUtils::checkAllDeclaredOrv(value, mem1, mem1Size, mem2, mem2Size))
QV_GUARDED_ENTRY_POINT(Export3MFAllDeclaredOrv, ExportAllUtils::export3MFAllDeclaredOrv(text))
QV_GUARDED_ENTRY_POINT(ExportPreviewAllDeclaredOrv, ExportAllUtils::exportPreviewAllDeclaredOrv(text, value))

QV_GUARDED_ENTRY_POINT(InitBBox3D, MiscUtils::initBBox3D(value, mem1, mem1Size))
QV_GUARDED_ENTRY_POINT(AddBBox3D, MiscUtils::addBBox3D(mem1, mem1Size))
QV_GUARDED_ENTRY_POINT(GetBBoxFromOrvFile, MiscUtils::getBBoxFromOrvFile(text, value, mem1, mem1Size))

QV_GUARDED_ENTRY_POINT(SetCopySrc, MiscUtils::setCopySrc(text))
QV_GUARDED_ENTRY_POINT(DoCopyTo, MiscUtils::doCopyTo(text))
QV_GUARDED_ENTRY_POINT(FileDelete, MiscUtils::fileDelete(text))
QV_GUARDED_ENTRY_POINT(System, MiscUtils::system(text))
QV_GUARDED_ENTRY_POINT(GetNumProcs, MiscUtils::getNumProcs())
QV_GUARDED_ENTRY_POINT(PrintInLog, MiscUtils::printInLog(text))

float InitBBox3DDecorated(char* text, double value, char* mem1, int mem1Size, char* mem2, int mem2Size, char** hostData)
{
    // C linkage, visibility and the assembler name come from the earlier declaration in
    // STLPlugin.h; without it this definition would get its ordinary C++ symbol. The call goes
    // through the guarded entry point, so an exception has already become -1.
    return InitBBox3D(text, value, mem1, mem1Size, mem2, mem2Size, hostData);
}

// Takes no position from value: the boxes are the first two in mem1, at bytes 0 and 24, and the
// first receives the result.
float AddBBox3DDecorated(char* text, double value, char* mem1, int mem1Size, char* mem2, int mem2Size, char** hostData)
{
    return AddBBox3D(text, value, mem1, mem1Size, mem2, mem2Size, hostData);
}

// Reads value as a byte offset, where InitBBox3D counts whole boxes: 2 means byte 2 here but byte
// 48 there.
float GetBBoxFromOrvFileDecorated(char* text, double value, char* mem1, int mem1Size, char* mem2, int mem2Size,
                                  char** hostData)
{
    // A -1 for a bad offset leaves mem1 untouched, while a failed file read still stores the box
    // back.
    return GetBBoxFromOrvFile(text, value, mem1, mem1Size, mem2, mem2Size, hostData);
}
