// STLPlugin_Impl: the module state of the entry points and what each of them does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "QvFilaments.h"
#include "QvMeshRepair.h"

class Qv3MFExport;
class QvSTLExport;
class QvVRMLExport;

class STLPlugin_Impl {
public:
    // Export settings, from the load of the library until a Declare call changes them.
    static bool s_binarySTLExport;
    static bool s_exportVertexColors;
    static double s_declaredHeight;
    static double s_declaredFlipAndSwitchCode;
    // Worker threads the text exports may use: 0 for none (no thread is ever started then),
    // N for at most N, -1 for one per CPU; never more than the CPUs.
    static int s_workerThreads;
    // The STL export turned Z up, as the 3MF export always is; Y up by default.
    static bool s_upAxisZ;
    // The 3MF package with one object per mesh rather than one for the scene.
    static bool s_objectsApart;
    // The 3MF package's declared metadata, by name, in the order first declared.
    static std::vector<std::pair<std::string, std::string>> s_metadata;
    // The 3MF package with its thumbnail (the default).
    static bool s_thumbnail;
    // The filaments the 3MF package's triangles are painted with, or how many to choose from the
    // scene (0: no painting, the default), and whether the package names them to the printer.
    static QvFilaments s_filaments;
    static int s_chooseFilaments;
    static bool s_filamentConfig;
    // Every placed mesh repaired before the exports write it and the check checks it.
    static bool s_repair;
    // Whether the placement of the export or check that is running mirrors (a negative height):
    // the repair then winds shells as such a placement leaves sound ones.
    static bool s_placementMirrors;
    // What the repairs did since the last clear; CheckAllDeclaredOrv clears and reads them.
    static QvMeshRepair::Counts s_repairCounts;

    // The writer of the export that is running; null between exports.
    static QvSTLExport* s_stlExporter;
    static QvVRMLExport* s_vrmlExporter;
    static Qv3MFExport* s_3mfExporter;

    // No exception crosses into the host: a failure of any kind, an allocation failure
    // included, becomes the result -1. State changed before the failure stays changed.
    template <class Body>
    static float guard(Body&& body) noexcept
    {
        try {
            return body();
        } catch (...) {
            return -1.0f;
        }
    }

    static float initExporter(double version);
    static float declareFlipAndSwitch(double code);
    static float declareBinaryOrASCII(const char* text);
    static float declareHeight(double height);
    static float declareExportVertexColors(const char* text);
    // 0 or 1: none; N: at most N; -1: as many as GetNumProcs gives. Any other value, NaN
    // included, returns -1 and changes nothing.
    static float declareWorkerThreads(double value);
    // The workers an export starts now: the request, at most one per CPU, and for -1 at most
    // paysUpTo, the most the export's work pays for (0: no such limit), and under an address-space
    // limit at most those it has room for (QvThreads::affordable); 0 for none. The one place the
    // request is read: the writers take what it gives as it is.
    static int exportWorkers(int paysUpTo);
    // "y" or "z" (either case); -1 for anything else, the setting then unchanged.
    static float declareUpAxis(const char* text);
    // 1: one object and build item per mesh in the 3MF package; 0: one for the scene (the
    // default). Any other value returns -1 and changes nothing.
    static float declareObjectsApart(double value);
    // "Name=value" sets one of the package's metadata (Title, Designer, Description, Copyright,
    // LicenseTerms, Rating), "Name=" takes it back, a null or empty text takes back all; -1, and
    // nothing changed, for another name or a text without '='.
    static float declareMetadata(const char* text);
    // 1: the 3MF package carries a thumbnail of the scene (the default); 0: none. Any other value
    // returns -1 and changes nothing.
    static float declareThumbnail(double value);
    // "#d01010 #f0f0f0": the filaments in extruder order (1 to 16); a null or empty text and N (2
    // to 16): N chosen from the scene's colours; "config" and N: the same, with the printer's
    // settings in the package, as a list followed by " config" is; a null or empty text and 0: no
    // painting. Anything else returns -1 and changes nothing.
    static float declareFilaments(const char* text, double value);
    // 1: each placed mesh repaired (QvMeshRepair) before every export and check, as a declared
    // mesh stage; 0: none (the default). Any other value returns -1 and changes nothing.
    static float declareRepair(double value);

    // The log path named by InitExporter; the log writes nothing, so it is only a name.
    static constexpr const char* s_logFilePath = "/opt/Yaldir/Plugins/STLPlugin Data/STLPlugin.log";
};
