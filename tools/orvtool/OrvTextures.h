// OrvTextures: generated texture images for the sample meshes, a checker encoded as PNG (by
// QvImage, the plug-in's encoder) and a marble encoded as JPEG (libjpeg-turbo), so that textured
// exports can be tried without the host and without committed images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Eight-bit RGB pixels, row by row from the top.
struct OrvTextureImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The names makeOrvTexture knows, in the order the help lists them.
const std::vector<std::string>& orvTextureNames();
// A one-line description of the texture, its size and file kind, for the help.
std::string orvTextureDescription(const std::string& name);
// False for an unknown name.
bool makeOrvTexture(const std::string& name, OrvTextureImage& image);
// The image encoded as the named texture's kind (PNG or JPEG) and written to path, replacing a
// file there. False, with error telling why and no file left behind, when it cannot be encoded
// or written.
bool writeOrvTexture(const std::string& name, const OrvTextureImage& image, const std::string& path,
                     std::string& error);
