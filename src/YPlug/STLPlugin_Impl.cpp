// STLPlugin_Impl: the settings entry points and the initialisation entry point.
#include "STLPlugin_Impl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "ExportAllUtils.h"
#include "MiscUtils.h"
#include "Qv3MFExport.h"
#include "QvLogServer.h"
#include "QvSTLExport.h"
#include "QvString.h"
#include "QvThreads.h"
#include "QvVRMLExport.h"
#include "YaldirHelper.h"

bool STLPlugin_Impl::s_binarySTLExport = true;
bool STLPlugin_Impl::s_exportVertexColors = false;
double STLPlugin_Impl::s_declaredHeight = 0.0;
double STLPlugin_Impl::s_declaredFlipAndSwitchCode = 0.0;
int STLPlugin_Impl::s_workerThreads = 0;
bool STLPlugin_Impl::s_upAxisZ = false;
bool STLPlugin_Impl::s_objectsApart = false;
std::vector<std::pair<std::string, std::string>> STLPlugin_Impl::s_metadata;
bool STLPlugin_Impl::s_thumbnail = true;
QvFilaments STLPlugin_Impl::s_filaments;
int STLPlugin_Impl::s_chooseFilaments = 0;
bool STLPlugin_Impl::s_filamentConfig = false;
bool STLPlugin_Impl::s_repair = false;
bool STLPlugin_Impl::s_placementMirrors = false;
QvMeshRepair::Counts STLPlugin_Impl::s_repairCounts;
// These do not own: ExportScope holds the writer and nulls its pointer when the export ends.
QvSTLExport* STLPlugin_Impl::s_stlExporter = nullptr;
QvVRMLExport* STLPlugin_Impl::s_vrmlExporter = nullptr;
Qv3MFExport* STLPlugin_Impl::s_3mfExporter = nullptr;

float STLPlugin_Impl::initExporter(double version)
{
    static bool s_alreadyInit = false;
    YaldirHelper::setVersion(version);
    QvLogServer::setLogFile(s_logFilePath);
    QvLogServer::init();
    QvLogServer::printLine("Init LogServer in InitExporter(...)");
    // Version and log are set on every call; only the result differs, 1 the first time and 0
    // afterwards.
    if (s_alreadyInit)
        return 0.0f;
    s_alreadyInit = true;
    return 1.0f;
}

float STLPlugin_Impl::declareFlipAndSwitch(double code)
{
    QvLogServer::printLine("------------------------------------");
    QvLogServer::printLine("DeclareFlipAndSwitch called : %f", code);
    s_declaredFlipAndSwitchCode = code;
    return 0.0f;
}

float STLPlugin_Impl::declareBinaryOrASCII(const char* text)
{
    QvLogServer::printLine("DeclareBinaryOrASCII called => %s", text);
    // Text that does not match BINARY selects ASCII; none is refused.
    s_binarySTLExport = QvString::cmpNoCase(text, "BINARY", -1) == 0;
    return 0.0f;
}

float STLPlugin_Impl::declareHeight(double height)
{
    QvLogServer::printLine("DeclareHeight called : %f", height);
    s_declaredHeight = height;
    return 0.0f;
}

float STLPlugin_Impl::declareExportVertexColors(const char* text)
{
    QvLogServer::printLine("DeclareExportVertexColors called: %s", text);
    s_exportVertexColors = QvString::cmpNoCase(text, "YES", -1) == 0;
    return 0.0f;
}

float STLPlugin_Impl::declareWorkerThreads(double value)
{
    QvLogServer::printLine("DeclareWorkerThreads called : %f", value);
    if (!(value >= -1.0 && value <= INT_MAX) || value != static_cast<double>(static_cast<int>(value)))
        return -1.0f;
    s_workerThreads = static_cast<int>(value);
    return 0.0f;
}

int STLPlugin_Impl::exportWorkers(int paysUpTo)
{
    // One worker beside the calling thread gains nothing over the calling thread alone.
    if (s_workerThreads == 0 || s_workerThreads == 1)
        return 0;
    const int procs = static_cast<int>(MiscUtils::getNumProcs());
    int n = s_workerThreads < 0 ? procs : std::min(s_workerThreads, procs);
    if (s_workerThreads < 0 && paysUpTo > 0)
        n = std::min(n, paysUpTo);
    // Under an address-space limit, no more than there is room for: the writers size their rooms
    // by this number before any thread starts.
    n = QvThreads::affordable(n);
    return n > 1 ? n : 0;
}

float STLPlugin_Impl::declareUpAxis(const char* text)
{
    QvLogServer::printLine("DeclareUpAxis called : %s", text);
    if (QvString::cmpNoCase(text, "Y", -1) == 0)
        s_upAxisZ = false;
    else if (QvString::cmpNoCase(text, "Z", -1) == 0)
        s_upAxisZ = true;
    else
        return -1.0f;
    return 0.0f;
}

float STLPlugin_Impl::declareObjectsApart(double value)
{
    QvLogServer::printLine("DeclareObjectsApart called : %f", value);
    if (value != 0.0 && value != 1.0)
        return -1.0f;
    s_objectsApart = value == 1.0;
    return 0.0f;
}

float STLPlugin_Impl::declareMetadata(const char* text)
{
    QvLogServer::printLine("DeclareMetadata called : %s", text ? text : "");
    if (!text || !*text) {
        s_metadata.clear();
        return 0.0f;
    }
    const char* equals = std::strchr(text, '=');
    if (!equals)
        return -1.0f;
    const std::string name(text, equals);
    static const char* const s_names[] = {"Title", "Designer", "Description", "Copyright", "LicenseTerms", "Rating"};
    if (std::none_of(std::begin(s_names), std::end(s_names), [&](const char* n) { return name == n; }))
        return -1.0f;
    const std::string value(equals + 1);
    const auto at = std::find_if(s_metadata.begin(), s_metadata.end(), [&](const auto& m) { return m.first == name; });
    if (value.empty()) {
        if (at != s_metadata.end())
            s_metadata.erase(at);
    } else if (at != s_metadata.end()) {
        at->second = value;
    } else {
        s_metadata.emplace_back(name, value);
    }
    return 0.0f;
}

float STLPlugin_Impl::declareFilaments(const char* text, double value)
{
    QvLogServer::printLine("DeclareFilaments called : %s %f", text ? text : "", value);
    const bool chosen = !text || !*text || std::strcmp(text, "config") == 0;
    if (chosen) {
        const bool none = value == 0.0 && (!text || !*text);
        if (!none &&
            !(value >= QvFilaments::s_fewestChosen && value <= QvFilaments::s_most && value == static_cast<int>(value)))
            return -1.0f;
        s_filaments = QvFilaments();
        s_chooseFilaments = static_cast<int>(value);
        s_filamentConfig = text && *text;
        return 0.0f;
    }
    std::vector<uint32_t> colours;
    bool config = false;
    if (!QvFilaments::parse(text, colours, config))
        return -1.0f;
    s_filaments = QvFilaments(std::move(colours));
    s_chooseFilaments = 0;
    s_filamentConfig = config;
    return 0.0f;
}

float STLPlugin_Impl::declareThumbnail(double value)
{
    QvLogServer::printLine("DeclareThumbnail called : %f", value);
    if (value != 0.0 && value != 1.0)
        return -1.0f;
    s_thumbnail = value == 1.0;
    return 0.0f;
}

float STLPlugin_Impl::declareRepair(double value)
{
    QvLogServer::printLine("DeclareRepair called : %f", value);
    if (value != 0.0 && value != 1.0)
        return -1.0f;
    s_repair = value == 1.0;
    // The repair is the only declared stage: the list follows the setting.
    QvMeshStages& stages = getDeclaredMeshStages();
    stages.clear();
    if (s_repair)
        stages.add([](QvIndexedMesh& mesh, int workers) {
            QvMeshRepair::Counts counts;
            if (!QvMeshRepair(workers, s_placementMirrors).repair(mesh, counts))
                return false;
            s_repairCounts.add(counts);
            return true;
        });
    return 0.0f;
}
