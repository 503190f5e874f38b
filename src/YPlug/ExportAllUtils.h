// ExportAllUtils: the declared mesh-file list that every export reads.
#pragma once

#include "QvArray.h"
#include "QvString.h"

class ExportAllUtils {
public:
    // Three parallel lists, one entry per declared file, always of the same length.
    static QvArray<QvString> m_OrvFileNames;
    static QvArray<QvString> m_textureFileNames;
    static QvArray<char> m_OrvFileVisibility;

    static float startDeclareOrvFiles();
    static float addOneOrvFile(const char* text);
    static float setTextureFileNameForLastOrv(const char* text);
    static float declareLastOrvInvisible();
    static float endDeclareOrvFiles();
    static float deleteDeclaredOrvFiles();
};

QvArray<QvString>& getDeclaredOrvFileNames();
QvArray<QvString>& getDeclaredTextureFileNames();
QvArray<char>& getDeclaredOrvFileVisibility();
