// ModelSchema: the model part found through the package's relationships and read from the zip
// central directory here; the validation is xmllint's.
#include "ModelSchema.h"

#include <cstdint>
#include <zlib.h>

#include "Command.h"
#include "RawInflate.h"
#include "TempDir.h"

namespace {

const std::string s_schema = std::string(QV_SOURCE_DIR) + "/tests/data/3mf-xsd/model.xsd";
const char* const s_modelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
const char* const s_relationships = "http://schemas.openxmlformats.org/package/2006/relationships";

// A little-endian field; false when it lies outside the bytes.
bool le(const std::string& b, uint64_t at, int n, uint64_t& v)
{
    // The first test keeps the subtraction from wrapping. Comparing at + n with the size instead
    // could overflow for a 64-bit offset read from the file. With 10 bytes, at 8 and n 4, only 2
    // are left and the read is refused.
    if (at > b.size() || b.size() - at < static_cast<uint64_t>(n))
        return false;
    v = 0;
    // Starts at the highest byte, so the bytes 50 4B 01 02 give 0x02014b50.
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return true;
}

// The bytes of the named entry of a zip container, inflated and checked against its CRC.
bool zipEntry(const std::string& zip, const std::string& name, std::string& bytes, std::string& why)
{
    // The end of central directory record, found from the back past a comment of any length.
    uint64_t end = std::string::npos, sig = 0;
    // The record has 22 bytes without its comment; a shorter file would make the start of the
    // search wrap.
    if (zip.size() >= 22)
        for (uint64_t at = zip.size() - 22;; --at) {
            if (le(zip, at, 4, sig) && sig == 0x06054b50u) {
                end = at;
                break;
            }
            // The comment's length is a 16-bit field, so the record starts at most 65535 bytes
            // before the first place tried. The test for 0 comes before the unsigned position is
            // counted down.
            if (at == 0 || zip.size() - 22 - at == 0xFFFF)
                break;
        }
    if (end == std::string::npos) {
        why = "no end of central directory record";
        return false;
    }
    uint64_t count = 0, directory = 0, record = 0;
    le(zip, end + 10, 2, count);
    le(zip, end + 16, 4, directory);
    // A ZIP64 locator, when there is one, takes the 20 bytes just before the record. Its 64-bit
    // offset leads to the ZIP64 record, whose count and directory offset then replace the two read
    // above.
    if (end >= 20 && le(zip, end - 20, 4, sig) && sig == 0x07064b50u) {
        if (!le(zip, end - 20 + 8, 8, record) || !le(zip, record, 4, sig) || sig != 0x06064b50u ||
            !le(zip, record + 32, 8, count) || !le(zip, record + 48, 8, directory)) {
            why = "a broken ZIP64 end of central directory record";
            return false;
        }
    }
    uint64_t at = directory;
    for (uint64_t k = 0; k < count; ++k) {
        uint64_t method = 0, crc = 0, compressed = 0, size = 0, nameLength = 0, extraLength = 0, commentLength = 0,
                 offset = 0;
        // Reading the last field, 4 bytes at 42, proves that the 46 fixed bytes are there, so the
        // subtraction at the end cannot wrap.
        if (!le(zip, at, 4, sig) || sig != 0x02014b50u || !le(zip, at + 10, 2, method) || !le(zip, at + 16, 4, crc) ||
            !le(zip, at + 20, 4, compressed) || !le(zip, at + 24, 4, size) || !le(zip, at + 28, 2, nameLength) ||
            !le(zip, at + 30, 2, extraLength) || !le(zip, at + 32, 2, commentLength) || !le(zip, at + 42, 4, offset) ||
            zip.size() - at - 46 < nameLength + extraLength + commentLength) {
            why = "a broken central directory entry";
            return false;
        }
        const bool found = zip.compare(at + 46, nameLength, name) == 0;
        // The ZIP64 extra field holds, in this order, the fields whose 32-bit values are all ones.
        for (uint64_t x = at + 46 + nameLength; found && x + 4 <= at + 46 + nameLength + extraLength;) {
            uint64_t id = 0, length = 0;
            le(zip, x, 2, id);
            le(zip, x + 2, 2, length);
            if (id == 1) {
                // Only fields that are all ones take 8 bytes here: if just the offset is, its
                // value comes first in the extra field.
                uint64_t field = x + 4;
                for (uint64_t* v : {&size, &compressed, &offset})
                    if (*v == 0xFFFFFFFFu) {
                        if (field + 8 > x + 4 + length || !le(zip, field, 8, *v)) {
                            why = "a broken ZIP64 extra field for " + name;
                            return false;
                        }
                        field += 8;
                    }
            }
            x += 4 + length;
        }
        // Moves on to the next entry before the name is judged, so that continue carries on from
        // there.
        at += 46 + nameLength + extraLength + commentLength;
        if (!found)
            continue;

        // The local header has its own name and extra lengths, and the extra field may differ from
        // the directory's. For _rels/.rels at offset 0 without an extra field, the data starts at
        // 30 + 11 = 41.
        uint64_t localName = 0, localExtra = 0;
        if (!le(zip, offset, 4, sig) || sig != 0x04034b50u || !le(zip, offset + 26, 2, localName) ||
            !le(zip, offset + 28, 2, localExtra)) {
            why = "no local header for " + name;
            return false;
        }
        const uint64_t data = offset + 30 + localName + localExtra;
        if (data > zip.size() || zip.size() - data < compressed) {
            why = name + " runs past the end of the file";
            return false;
        }
        const std::string stored = zip.substr(data, compressed);
        if (method == 0) {
            bytes = stored;
        } else if (method == 8) {
            const RawInflate inflated(stored);
            if (!inflated.ended || inflated.left != 0) {
                why = name + " does not inflate to the end of its deflate stream";
                return false;
            }
            bytes = inflated.text;
        } else {
            why = name + " has compression method " + std::to_string(method);
            return false;
        }
        // Compared with the directory's values, as a local header may leave size and CRC zero when
        // they follow the data. crc32_z takes a size_t length.
        const uint64_t sum = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
        if (bytes.size() != size || sum != crc) {
            why = name + " does not match the size and CRC of its central directory entry";
            return false;
        }
        return true;
    }
    why = "no entry " + name;
    return false;
}

} // namespace

bool ModelSchema::available()
{
    return Command::run("command -v xmllint").status == 0;
}

// Follows the package's own link: _rels/.rels is unpacked, xmllint picks the target of the 3D
// model relationship, and that name is looked up in the same zip. why tells which step failed.
bool ModelSchema::modelPart(const std::string& packagePath, std::string& xml, std::string& why)
{
    const std::string zip = TempDir::read(packagePath);
    std::string rels;
    if (!zipEntry(zip, "_rels/.rels", rels, why))
        return false;
    TempDir dir;
    // The elements are matched by local name and namespace, because a bare name in XPath 1.0
    // matches only elements in no namespace. string() makes a missing relationship an empty text,
    // which the test for an empty name catches.
    const std::string query = std::string("string(/*[local-name()='Relationships' and namespace-uri()='") +
                              s_relationships + "']/*[local-name()='Relationship' and @Type='" + s_modelRelationship +
                              "'][1]/@Target)";
    const Command target = Command::run("xmllint --nonet --xpath " + Command::quoted(query) + " " +
                                        Command::quoted(dir.write("rels.xml", rels)));
    std::string name = target.out;
    // xmllint ends its output with a newline, which would keep the name from matching an entry.
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    if (target.status != 0 || name.empty()) {
        why = "no 3D model relationship in _rels/.rels\n" + target.err;
        return false;
    }
    // Part names are absolute; zip entry names have no leading slash.
    if (name[0] == '/')
        name.erase(0, 1);
    return zipEntry(zip, name, xml, why);
}

// Unpacks the model part into a temporary file and hands it to validateModel. When the part cannot
// be read, report holds modelPart's reason instead of xmllint's output.
bool ModelSchema::validate(const std::string& packagePath, std::string& report)
{
    std::string xml;
    if (!modelPart(packagePath, xml, report))
        return false;
    TempDir dir;
    return validateModel(dir.write("3dmodel.model", xml), report);
}

// Judges by xmllint's exit status alone; report is filled on success too, so text in it does not
// mean failure.
bool ModelSchema::validateModel(const std::string& xmlPath, std::string& report)
{
    const Command lint =
        Command::run("xmllint --noout --nonet --schema " + Command::quoted(s_schema) + " " + Command::quoted(xmlPath));
    report = lint.err + lint.out;
    return lint.status == 0;
}
