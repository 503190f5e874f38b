// ModelSchema: a 3MF model part checked by xmllint, which nobody on the team wrote, against the
// 3MF Consortium's core and materials schemas (tests/data/3mf-xsd, see its README.md).
//
// xmllint comes from Debian's libxml2-utils; without it available() is false and the tests that
// need it skip, which fails the run under CI=true.
#pragma once

#include <string>

struct ModelSchema {
    // Whether xmllint is on the PATH.
    static bool available();
    // The package's model part: the target of the 3D model relationship in _rels/.rels, read
    // from the zip container (stored or deflated entries, ZIP64 records). false, with why set,
    // when the container, the relationship or the entry is missing or broken.
    static bool modelPart(const std::string& packagePath, std::string& xml, std::string& why);
    // Whether the package's model part validates; report holds xmllint's output, or why the part
    // could not be read.
    static bool validate(const std::string& packagePath, std::string& report);
    // Whether the model file validates; report holds xmllint's output.
    static bool validateModel(const std::string& xmlPath, std::string& report);
};
