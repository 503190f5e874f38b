// EntryPointFuzz: sequences of entry-point calls with hostile arguments, as a script could make.
//
// Each call takes a few bytes: the entry point, then how its text, number and two memory blocks
// are made. Texts are null, hostile bytes, or paths into a scratch folder (never elsewhere) that
// holds mesh files, a FIFO without a reader, a loop of links, a folder, a hard-linked file and
// whatever the calls made; numbers come from a table of hostile values or from the input; each
// block has an odd size, or a negative one, and a canary past its end. After every call it
// aborts when a canary or the host data changed. System is never called.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FuzzSupport.h"
#include "QvLogServer.h"
#include "STLPlugin.h"

namespace {

std::string s_dir;

using QvFuzz::check;

struct Entry {
    QvEntryPoint call;
    // The text is a path: it always names something inside the scratch folder.
    bool path;
};

// Every entry point but System, which would start a process.
const Entry s_entries[] = {
    {InitExporter, false},
    {DeclareFlipAndSwitch, false},
    {DeclareBinaryOrASCII, false},
    {DeclareHeight, false},
    {DeclareExportVertexColors, false},
    {DeclareWorkerThreads, false},
    {DeclareUpAxis, false},
    {DeclareObjectsApart, false},
    {DeclareMetadata, false},
    {DeclareThumbnail, false},
    {DeclareFilaments, false},
    {DeclareRepair, false},
    {StartDeclareOrvFiles, false},
    {AddOneOrvFile, true},
    {SetTextureFileNameForLastOrv, false},
    {DeclareLastOrvInvisible, false},
    {EndDeclareOrvFiles, false},
    {DeleteDeclaredOrvFiles, false},
    {InitBBox3D, false},
    {AddBBox3D, false},
    {GetBBoxFromOrvFile, true},
    {ExportSTLAllDeclaredOrv, true},
    {ExportVRMLAllDeclaredOrv, true},
    {Export3MFAllDeclaredOrv, true},
    {ExportPreviewAllDeclaredOrv, true},
    {CheckAllDeclaredOrv, false},
    {SetCopySrc, true},
    {DoCopyTo, true},
    {FileDelete, true},
    {GetNumProcs, false},
    {PrintInLog, false},
    {InitBBox3DDecorated, false},
    {AddBBox3DDecorated, false},
    {GetBBoxFromOrvFileDecorated, true},
};
constexpr int s_entryCount = sizeof s_entries / sizeof s_entries[0];

const char* const s_names[] = {"cube.orv", "tri.orv", "input.orv", "out.stl", "out.wrl", "new",
                               "pipe",     "loop",    "folder",    "hard",    "hard2",   "folder/in.orv"};

const double s_values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           3.12,
                           10.0,
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           2147483648.0,
                           -2147483649.0,
                           2147483647.0,
                           4294967296.0,
                           24.0,
                           1e-300,
                           std::numeric_limits<double>::max()};

const float s_floats[] = {0.0f,
                          -0.0f,
                          1.0f,
                          -1.0f,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          std::numeric_limits<float>::denorm_min(),
                          2147483648.0f,
                          1e-30f};

// Block sizes: odd ones, the ones a box needs and one less or more, and negative ones.
const int s_sizes[] = {1, 3, 7, 11, 23, 24, 25, 47, 48, 49, 95, 96, 97, 4095, -1, -24, std::numeric_limits<int>::min()};

constexpr size_t s_canarySize = 32;
constexpr unsigned char s_canary = 0xA5;

// The input, taken byte by byte; zeros once it is used up.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    template <class T>
    T raw()
    {
        T value{};
        unsigned char bytes[sizeof(T)];
        for (unsigned char& b : bytes)
            b = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A memory block with a canary past its end; the plug-in is told size bytes.
struct Block {
    std::vector<unsigned char> bytes;
    int size = 0;
    bool null = true;

    char* data() { return null ? nullptr : reinterpret_cast<char*>(bytes.data()); }
    bool canaryIntact() const
    {
        const size_t real = size > 0 ? static_cast<size_t>(size) : 0;
        for (size_t i = real; i < bytes.size(); ++i)
            if (bytes[i] != s_canary)
                return false;
        return true;
    }
};

Block makeBlock(Input& in)
{
    Block block;
    const uint8_t kind = in.byte();
    if (kind % 4 == 0)
        return block;
    block.null = false;
    block.size =
        kind % 4 == 3 ? static_cast<int>(in.byte()) : s_sizes[((kind >> 2) & 31) % (sizeof s_sizes / sizeof(int))];
    const size_t real = block.size > 0 ? static_cast<size_t>(block.size) : 0;
    block.bytes.assign(real + s_canarySize, s_canary);
    // The contents: hostile floats, or bytes of the input.
    const bool floats = (kind & 0x80) != 0;
    for (size_t i = 0; i + 4 <= real && floats; i += 4)
        std::memcpy(&block.bytes[i], &s_floats[in.byte() % (sizeof s_floats / sizeof(float))], 4);
    for (size_t i = 0; i < real && !floats; ++i)
        block.bytes[i] = in.byte();
    return block;
}

// A name's last part made hostile: bytes without "/" or NUL, so that it stays one name.
std::string hostileSuffix(Input& in)
{
    std::string suffix;
    const int length = in.byte() % 8;
    for (int i = 0; i < length; ++i) {
        const char c = static_cast<char>(in.byte());
        suffix += c == '/' || c == '\0' ? '_' : c;
    }
    return suffix;
}

// The text of a call, with a terminating NUL; empty for a null text.
std::string makeText(Input& in, bool path, bool& null)
{
    const uint8_t kind = in.byte();
    null = kind % 8 == 0;
    if (null)
        return {};
    if (path || kind % 8 <= 3) {
        std::string text = s_dir + "/" + s_names[(kind >> 3) % (sizeof s_names / sizeof(char*))];
        if (kind % 8 == 2)
            text += hostileSuffix(in);
        // A volume prefix is dropped: the path still starts in the scratch folder.
        if (kind % 8 == 3)
            text = "Disk:" + text;
        return text;
    }
    switch (kind % 8) {
    case 4: {
        static const char* const s_words[] = {"binary", "ascii", "YES", "no", "", "%s%n%p%x", "BINARY\xff"};
        return s_words[(kind >> 3) % (sizeof s_words / sizeof(char*))];
    }
    case 5: return std::string(1000 + in.byte() * 40, static_cast<char>(in.byte() | 1));
    default: {
        std::string text;
        const int length = in.byte();
        for (int i = 0; i < length; ++i)
            text += static_cast<char>(in.byte());
        return text;
    }
    }
}

double makeValue(Input& in)
{
    const uint8_t kind = in.byte();
    if (kind < 160)
        return s_values[kind % (sizeof s_values / sizeof(double))];
    if (kind < 224)
        return static_cast<double>(kind - 160) / 4.0;
    return in.raw<double>();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fclose(f) == 0,
          "cannot write the scratch folder");
}

std::string orvBlock(int32_t tag, int32_t count, const std::string& payload)
{
    const int32_t header[4] = {tag, static_cast<int32_t>(16 + payload.size()), count, 0};
    return std::string(reinterpret_cast<const char*>(header), 16) + payload;
}

std::string orvTriangle()
{
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int32_t face[4] = {0, 1, 2, -1};
    std::string file = "Orvb" + std::string(28, '\0');
    file += orvBlock(10001, 3, std::string(reinterpret_cast<const char*>(points), sizeof points));
    file += orvBlock(20001, 1, std::string(reinterpret_cast<const char*>(face), sizeof face));
    return file + orvBlock(0, 0, "");
}

// The scratch folder as every input starts with it; the input's own mesh file in input.orv.
void prepareScratchFolder(const std::string& input)
{
    for (const auto& entry : std::filesystem::directory_iterator(s_dir)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
    const std::string triangle = orvTriangle();
    writeFile(s_dir + "/tri.orv", triangle);
    writeFile(s_dir + "/cube.orv", triangle + triangle);
    writeFile(s_dir + "/input.orv", input);
    writeFile(s_dir + "/hard", triangle);
    check(link((s_dir + "/hard").c_str(), (s_dir + "/hard2").c_str()) == 0, "hard link");
    check(mkfifo((s_dir + "/pipe").c_str(), 0600) == 0, "FIFO");
    check(symlink("loop", (s_dir + "/loop").c_str()) == 0, "link loop");
    check(mkdir((s_dir + "/folder").c_str(), 0700) == 0, "folder");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_dir = QvFuzz::makeScratchFolder("/tmp", "qv-entry-fuzz");
    QvLogServer::setObserver(&QvFuzz::discardLogLine);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte gives the length of the input's mesh file, in 16-byte steps, which comes
    // next; the calls follow.
    Input in(data, size);
    const size_t meshLength = std::min<size_t>(16u * in.byte(), size > 1 ? size - 1 : 0);
    prepareScratchFolder(std::string(reinterpret_cast<const char*>(data) + 1, meshLength));
    for (size_t i = 0; i < meshLength; ++i)
        in.byte();

    // The same start for every input: settings and declarations as a fresh plug-in has them.
    char* noHost[16] = {};
    char empty[] = "";
    StartDeclareOrvFiles(empty, 0, nullptr, 0, nullptr, 0, noHost);
    DeclareBinaryOrASCII(empty, 0, nullptr, 0, nullptr, 0, noHost);
    DeclareExportVertexColors(empty, 0, nullptr, 0, nullptr, 0, noHost);
    DeclareHeight(empty, 0, nullptr, 0, nullptr, 0, noHost);
    DeclareFlipAndSwitch(empty, 0, nullptr, 0, nullptr, 0, noHost);
    DeclareWorkerThreads(empty, 0, nullptr, 0, nullptr, 0, noHost);
    char yAxis[] = "y";
    DeclareUpAxis(yAxis, 0, nullptr, 0, nullptr, 0, noHost);
    DeclareObjectsApart(empty, 0, nullptr, 0, nullptr, 0, noHost);
    DeclareMetadata(nullptr, 0, nullptr, 0, nullptr, 0, noHost);
    DeclareThumbnail(empty, 1, nullptr, 0, nullptr, 0, noHost);
    DeclareFilaments(nullptr, 0, nullptr, 0, nullptr, 0, noHost);
    DeclareRepair(empty, 0, nullptr, 0, nullptr, 0, noHost);

    for (int calls = 0; calls < 64 && in.more(); ++calls) {
        const Entry& entry = s_entries[in.byte() % s_entryCount];
        bool nullText = false;
        std::string text = makeText(in, entry.path, nullText);
        const double value = makeValue(in);
        Block mem1 = makeBlock(in);
        Block mem2 = makeBlock(in);
        char* hostData[17] = {};
        const std::string before = text;
        const std::vector<unsigned char> mem2Before = mem2.bytes;
        const float result = entry.call(nullText ? nullptr : text.data(), value, mem1.data(), mem1.size, mem2.data(),
                                        mem2.size, hostData);
        check(mem1.canaryIntact(), "a write past the end of the first block");
        check(mem2.canaryIntact(), "a write past the end of the second block");
        check(mem2.bytes == mem2Before, "the second block, which no entry point takes, changed");
        for (char* slot : hostData)
            check(slot == nullptr, "the host data changed");
        check(text == before, "the text changed");
        check(!std::isnan(result), "a result that is not a number");
    }
    return 0;
}
