// OutsidePng: the decoder's lines parsed.
#include "OutsidePng.h"

#include <cstdlib>
#include <sstream>

#include "Command.h"

bool OutsidePng::available()
{
    return Command::run("command -v python3").status == 0;
}

bool OutsidePng::read(const std::string& path, std::string& error)
{
    const Command run =
        Command::run("python3 " + Command::quoted(std::string(QV_SOURCE_DIR) + "/tests/data/png_pixels.py") + " " +
                     Command::quoted(path));
    if (run.status != 0) {
        error = run.err;
        return false;
    }
    std::istringstream lines(run.out);
    lines >> width >> height;
    pixels.clear();
    std::string row;
    // Six hex digits make a pixel, so ff800000ff00 gives 0xff8000 and 0x00ff00; a shorter rest at
    // the end of a row is dropped.
    while (lines >> row)
        for (size_t i = 0; i + 6 <= row.size(); i += 6)
            pixels.push_back(static_cast<uint32_t>(std::strtoul(row.substr(i, 6).c_str(), nullptr, 16)));
    // Output without pixels fails here whatever width and height hold. The cast makes the product
    // a size_t, so it cannot overflow int.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) {
        error = "the decoder's lines do not make a picture";
        return false;
    }
    return true;
}
