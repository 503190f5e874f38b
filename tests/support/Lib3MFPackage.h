// Lib3MFPackage: a 3MF package as lib3mf, the 3MF consortium's library, reads it back in its
// strict mode.
//
// Built against lib3mf (Debian lib3mf-dev) when the test build finds it; without it available()
// is false and the tests that need it skip, which fails the run under CI=true.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Lib3MFPackage {
    struct Object {
        std::string name;
        uint32_t id = 0;
        std::vector<std::array<float, 3>> vertices;
        std::vector<std::array<uint32_t, 3>> triangles;
        // Per triangle and corner, when the object has them: #RRGGBB, or the texture's
        // coordinates (u, v) and its resource id.
        bool hasColours = false;
        std::vector<std::array<uint32_t, 3>> colours;
        bool hasTexture = false;
        uint32_t textureId = 0;
        std::vector<std::array<float, 6>> uvs;
        bool manifold = false;
        // lib3mf's object type: 0 other, 1 model, 2 support, 3 solid support, 4 surface.
        uint32_t type = 0;

        // The signed volume the triangles enclose.
        double volume() const;
    };
    struct Texture {
        std::string path;
        int contentType = 0; // 1 PNG, 2 JPEG
        std::vector<unsigned char> bytes;
    };

    uint32_t unit = 0; // 1 for millimetres
    std::string language;
    std::vector<Object> objects;
    // The object id of each build item, in order.
    std::vector<uint32_t> buildItems;
    std::map<uint32_t, Texture> textures;
    std::vector<std::string> warnings;
    // The model's metadata, by name.
    std::map<std::string, std::string> metadata;

    static bool available();
    // false, with error set, when lib3mf refuses the file.
    bool read(const std::string& path, std::string& error);
};
