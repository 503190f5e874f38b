// StanfordBunny: the Stanford bunny of the npm package bunny (fetched by tests/fetch_bunny.sh),
// a real scanned mesh of 1,839 vertices and 3,674 triangles with holes, as a mesh exchange file.
#pragma once

#include <string>

namespace StanfordBunny {

// Where the package's script is looked for.
std::string script();
// Writes the bunny as a mesh file at path, its triangles as faces with a fourth index of -1;
// false, with why set, when the package is missing or does not hold the bunny.
bool writeOrv(const std::string& path, std::string& why);

} // namespace StanfordBunny
