// YHostPreview: the STL files welded, their box, the picture and its PNG.
#include "YHostPreview.h"

#include <cstdio>

#include "QvIndexedMesh.h"
#include "QvSceneRender.h"
#include "QvThreads.h"
#include "ToolFile.h"
#include "YHostCheck.h"

// All files are read and their points gathered into one box before drawing begins, because the
// picture takes its box when it begins and the meshes share that view. One unreadable file returns
// 1 before anything is drawn or written.
int YHostPreview::write(const std::vector<std::string>& files, const std::string& png)
{
    std::vector<QvIndexedMesh> meshes(files.size());
    BBox box;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string error;
        if (!YHostCheck::readWelded(files[i], meshes[i].vertices, meshes[i].faces, error)) {
            if (error == YHostCheck::s_notStl)
                error += " (--preview draws STL files only)";
            std::fprintf(stderr, "yhost: summary: cannot draw '%s': %s\n", files[i].c_str(), error.c_str());
            return 1;
        }
        for (const QvVector3f& p : meshes[i].vertices)
            box.add(p);
    }
    QvSceneRender picture;
    bool drawn = false;
    // The addMesh test stands left of || drawn so that it runs for each mesh; with drawn first,
    // the meshes after the first success would be skipped. A mesh without faces is passed over,
    // and one drawn mesh is enough for a picture.
    if (picture.begin(QvSceneRender::s_previewSize, box, QvThreads::processors()))
        for (const QvIndexedMesh& mesh : meshes)
            drawn = (!mesh.faces.empty() && picture.addMesh(mesh, false, nullptr)) || drawn;
    QvImage image;
    std::vector<unsigned char> bytes;
    if (!drawn || !picture.finish(image) || !image.encodePng(bytes)) {
        std::fprintf(stderr, "yhost: summary: nothing to draw in %s\n",
                     files.size() == 1 ? files[0].c_str() : "the files");
        return 1;
    }
    std::string why;
    // A short fwrite makes the callback return false, so a partly written PNG counts as a failure.
    if (!ToolFile::writeWhole(
            png, [&](FILE* file) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); }, why)) {
        std::fprintf(stderr, "yhost: summary: cannot write '%s': %s\n", png.c_str(), why.c_str());
        return 1;
    }
    std::printf("wrote %s: a picture of %s, PNG\n", png.c_str(), files.size() == 1 ? files[0].c_str() : "the files");
    return 0;
}
