// QvVRMLExport: writes meshes into one VRML 2.0 file, one Shape node per mesh, with an optional
// image texture, texture coordinates and per-vertex colours.
//
// A face with an index outside the vertex array (other than -1 in the fourth place) is left out
// with its texture coordinates; texture coordinates not one per face corner, or colours not one
// per vertex, are written as absent. The file replaces the target only when every byte is
// written (endExportYMeshes reports it).
#pragma once

#include <cstdint>

#include "QvArray.h"
#include "QvMatrix4f.h"
#include "QvOutputFile.h"
#include "QvString.h"
#include "QvVector2f.h"
#include "QvVector3f.h"

class QvVRMLExport {
public:
    bool m_useMatrix = false;
    QvMatrix4f m_matrix;
    QvOutputFile m_file;

    QvVRMLExport();

    // false when the file cannot be created.
    bool startExportYMeshes(const QvString& path);
    void writeYMesh(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces, const QvArray<QvVector2f>& uvs,
                    const QvString& textureName, const QvArray<uint32_t>* colours);
    // Puts the file in place; false when the export was not open or any write failed (the
    // earlier file at the path is then left as it was).
    bool endExportYMeshes();

    static constexpr const char* s_head = "#VRML V2.0 utf8\n\n#Created by Yaldir VRML exporter\n\n\n";

protected:
    // How a list of numbers is laid out over lines: the first line's prefix, the next lines'
    // prefix, what ends every line but the last, what ends the last, and what ends a list of
    // one entry.
    struct LineForm {
        const char* first;
        const char* rest;
        const char* between;
        const char* last;
        const char* single;
    };
    static const LineForm s_pointForm;
    static const LineForm s_texPointForm;
    static const LineForm s_colorForm;

    // The face list forms: face k gives its 3 or 4 indices.
    struct IndexForm {
        const char* first;
        const char* rest;
    };
    static const IndexForm s_coordIndexForm;
    static const IndexForm s_texCoordIndexForm;

    void writeShapeHead(const QvString& textureName);
    void writeShapeTail();
    // entry(i, numbers) fills width numbers of entry i.
    template <class Entry>
    void writeNumberLines(const LineForm& form, int count, int width, Entry entry);
    // face(k, indices) fills the indices of face k and returns 3 or 4.
    template <class Face>
    void writeIndexLines(const IndexForm& form, int count, Face face);
    template <class Entry>
    void writeCoordinates(int count, Entry entry);
    template <class Entry>
    void writeColors(int count, Entry entry);

    QvVector3f place(const QvVector3f& p) const;

private:
    QvArray<int> m_keptFaces;
};
