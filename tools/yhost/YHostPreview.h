// YHostPreview: `yhost summary --preview`: a picture of STL files, drawn as the plug-in draws the
// scene of its 3MF packages (Z up, from the front and above).
#pragma once

#include <string>
#include <vector>

class YHostPreview {
public:
    // Draws the STL files together into a 512-pixel PNG at png, on one thread per CPU. Exit status
    // 0, or 1 with the reason on standard error when a file cannot be read as STL, has nothing to
    // draw, or the picture cannot be written.
    static int write(const std::vector<std::string>& files, const std::string& png);
};
