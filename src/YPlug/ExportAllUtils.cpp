// ExportAllUtils: declaring the mesh files of an export.
#include "ExportAllUtils.h"

#include "QvDiskServerLinux.h"
#include "QvLogServer.h"

QvArray<QvString> ExportAllUtils::m_OrvFileNames;
QvArray<QvString> ExportAllUtils::m_textureFileNames;
QvArray<char> ExportAllUtils::m_OrvFileVisibility;

QvArray<QvString>& getDeclaredOrvFileNames() { return ExportAllUtils::m_OrvFileNames; }
QvArray<QvString>& getDeclaredTextureFileNames() { return ExportAllUtils::m_textureFileNames; }
QvArray<char>& getDeclaredOrvFileVisibility() { return ExportAllUtils::m_OrvFileVisibility; }

float ExportAllUtils::startDeclareOrvFiles()
{
    QvLogServer::printLine("StartDeclareOrvFiles called.");
    m_OrvFileNames.clear();
    m_textureFileNames.clear();
    m_OrvFileVisibility.clear();
    return 0.0f;
}

float ExportAllUtils::addOneOrvFile(const char* text)
{
    QvLogServer::printLine("AddOneOrvFile called : %s", text);
    // Reserve first so that a failed allocation leaves the lists of equal length.
    m_OrvFileNames.reserve(m_OrvFileNames.size() + 1);
    m_textureFileNames.reserve(m_textureFileNames.size() + 1);
    m_OrvFileVisibility.reserve(m_OrvFileVisibility.size() + 1);
    QvString name(text);
    QvString texture(text);
    m_OrvFileNames.push_back(std::move(name));
    m_textureFileNames.push_back(std::move(texture));
    m_OrvFileVisibility.push_back(1);
    return 0.0f;
}

float ExportAllUtils::setTextureFileNameForLastOrv(const char* text)
{
    QvLogServer::printLine("SetTextureFileNameForLastOrv called : %s", text);
    if (!m_textureFileNames.empty())
        m_textureFileNames.back().set(text);
    return 0.0f;
}

float ExportAllUtils::declareLastOrvInvisible()
{
    QvLogServer::printLine("DeclareLastOrvInvisible called");
    if (!m_OrvFileVisibility.empty())
        m_OrvFileVisibility.back() = 0;
    return 0.0f;
}

float ExportAllUtils::endDeclareOrvFiles()
{
    QvLogServer::printLine("EndDeclareOrvFiles called.");
    return 0.0f;
}

float ExportAllUtils::deleteDeclaredOrvFiles()
{
    QvLogServer::printLine("DeleteDeclaredOrvFiles called.");
    for (const QvString& name : m_OrvFileNames)
        QvDiskServer::deleteFile(name);
    return 0.0f;
}
