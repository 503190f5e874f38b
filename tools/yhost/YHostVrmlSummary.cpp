// YHostVrmlSummary: the chunks' tokens, and the exporter's nodes walked over them.
#include "YHostVrmlSummary.h"

#include "YHostFileChunks.h"
#include "YHostNumber.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The numbers between two other tokens, as far as one chunk holds them: how many, the first
// three, the bounds of those at each place from the first modulo 3 (which axis a place is hangs
// on the numbers of the list before them), and the "-1" among them. An index list's numbers are
// not read but counted for their "-1" alone (unread).
struct Numbers {
    bool read = true;
    long count = 0;
    int place = 0;
    float head[3] = {0, 0, 0};
    float low[3] = {YHostBox::s_beyond, YHostBox::s_beyond, YHostBox::s_beyond};
    float high[3] = {-YHostBox::s_beyond, -YHostBox::s_beyond, -YHostBox::s_beyond};
    long minusOnes = 0;
    bool endsWithMinusOne = false;

    void add(float v)
    {
        if (count < 3)
            head[count] = v;
        low[place] = v < low[place] ? v : low[place];
        high[place] = v > high[place] ? v : high[place];
        place = place == 2 ? 0 : place + 1;
        minusOnes += v == -1.0f;
        endsWithMinusOne = v == -1.0f;
        ++count;
    }
};

struct Token {
    enum class Kind : unsigned char { Word, String, OpenNode, CloseNode, OpenList, CloseList, Numbers };
    Kind kind;
    std::string word;
    Numbers numbers;
};

enum Class : unsigned char { Part, Blank, Comment, Quote, OpenNode, CloseNode, OpenList, CloseList };

constexpr std::array<unsigned char, 256> s_classes = [] {
    std::array<unsigned char, 256> classes{};
    for (const unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f', ','})
        classes[c] = Blank;
    classes['#'] = Comment;
    classes['"'] = Quote;
    classes['{'] = OpenNode;
    classes['}'] = CloseNode;
    classes['['] = OpenList;
    classes[']'] = CloseList;
    return classes;
}();

Class classOf(char c)
{
    return static_cast<Class>(s_classes[static_cast<unsigned char>(c)]);
}

// Past the '"' that closes a string whose text starts at p; nullptr when it does not close before
// end.
const char* stringEnd(const char* p, const char* end)
{
    for (; p < end; ++p) {
        if (*p == '"')
            return p + 1;
        if (*p == '\\' && ++p == end)
            break;
    }
    return nullptr;
}

bool isIndexByte(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') < 10 || c == '-' || c == ' ' || c == ',' ||
           c == '\n' || c == '\r' || c == '\t';
}

// Where the bytes that an index list holds (digits, '-' and blanks) stop from p on, and the '-'
// among them: an index list is most of a file, and its numbers are only counted, so they are
// looked at 16 bytes at a time.
const char* indexBytesEnd(const char* p, const char* end, long& minuses)
{
#if defined(__SSE2__)
    const auto is = [](__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
    for (; end - p >= 16; p += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i fromZero = _mm_sub_epi8(b, _mm_set1_epi8('0'));
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero);
        const __m128i minus = is(b, '-');
        const __m128i blank = _mm_or_si128(_mm_or_si128(is(b, ' '), is(b, ',')),
                                           _mm_or_si128(is(b, '\n'), _mm_or_si128(is(b, '\r'), is(b, '\t'))));
        const unsigned held = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, _mm_or_si128(minus, blank))));
        unsigned minusBits = static_cast<unsigned>(_mm_movemask_epi8(minus));
        if (held != 0xFFFF)
            minusBits &= (1u << std::countr_zero(~held)) - 1;
        // Few: std::popcount is a library call without the instruction, not in the baseline set.
        for (; minusBits; minusBits &= minusBits - 1)
            ++minuses;
        if (held != 0xFFFF)
            return p + std::countr_zero(~held);
    }
#endif
    for (; p < end && isIndexByte(*p); ++p)
        minuses += *p == '-';
    return p;
}

// The text at p is an integer, digits after a '-' or none, that ends where a token does.
bool isInteger(const char* p, const char* end)
{
    const char* q = p + (*p == '-');
    const char* const digits = q;
    while (q < end && static_cast<unsigned>(static_cast<unsigned char>(*q) - '0') < 10)
        ++q;
    return q > digits && (q == end || classOf(*q) != Part);
}

// Whether the last token of the index list bytes [p, stop) is "-1".
bool endsWithMinusOne(const char* p, const char* stop)
{
    while (stop > p && classOf(stop[-1]) == Blank)
        --stop;
    const char* token = stop;
    while (token > p && classOf(token[-1]) == Part)
        --token;
    return stop - token == 2 && token[0] == '-' && token[1] == '1';
}

// A chunk's tokens. A chunk starts at a line start, never inside a comment, and is cut into
// tokens as if it did not start inside a string either; the walk cuts it again when the chunk
// before ends inside one.
struct Chunk {
    std::vector<Token> tokens;
    bool readAll = false;
    bool startsInString = false;
    bool endsInString = false;

    // With readAll, the numbers of index lists are read too.
    void cut(std::string_view text, bool inString, bool readAll)
    {
        tokens.clear();
        this->readAll = readAll;
        startsInString = inString;
        endsInString = false;
        const char* p = text.data();
        const char* const end = p + text.size();
        Numbers numbers;
        const auto push = [&](Token::Kind kind, std::string word = {}) {
            if (numbers.count) {
                tokens.push_back({Token::Kind::Numbers, {}, numbers});
                numbers = Numbers();
            }
            tokens.push_back({kind, std::move(word), {}});
        };
        const auto string = [&](const char* from) {
            const char* const stop = stringEnd(from, end);
            endsInString = !stop;
            p = stop ? stop : end;
            if (stop)
                push(Token::Kind::String);
        };
        if (inString)
            string(p);
        while (p < end) {
            // Blanks and numbers, most of the bytes, first.
            const Class c = classOf(*p);
            if (c == Blank) {
                // Lines are indented by runs of spaces.
                uint64_t word;
                for (++p; end - p >= 8 && (std::memcpy(&word, p, 8), word == 0x2020202020202020u);)
                    p += 8;
                continue;
            }
            if (c == Part) {
                // A list whose first number is an integer is taken for an index list and its
                // bytes counted; the walk has the chunk cut again, its numbers read, where the
                // list is one of points. A number cut by a byte such a list does not hold is
                // read as others are.
                if (numbers.count == 0 && !readAll && isInteger(p, end)) {
                    Numbers counted;
                    counted.read = false;
                    const char* stop = indexBytesEnd(p, end, counted.minusOnes);
                    if (stop < end && classOf(*stop) == Part)
                        for (; stop > p && classOf(stop[-1]) == Part; --stop)
                            counted.minusOnes -= stop[-1] == '-';
                    counted.endsWithMinusOne = endsWithMinusOne(p, stop);
                    tokens.push_back({Token::Kind::Numbers, {}, counted});
                    p = stop;
                    continue;
                }
                float v;
                const char* stop = YHostNumber::parse(p, end, v);
                if (stop && (stop == end || classOf(*stop) != Part)) {
                    numbers.add(v);
                    p = stop;
                    continue;
                }
                for (stop = p; stop < end && classOf(*stop) == Part;)
                    ++stop;
                push(Token::Kind::Word, std::string(p, stop));
                p = stop;
                continue;
            }
            switch (c) {
            case Blank:
            case Part: break;
            case Comment: {
                const void* newline = std::memchr(p, '\n', static_cast<size_t>(end - p));
                p = newline ? static_cast<const char*>(newline) : end;
                break;
            }
            case Quote: string(p + 1); break;
            case OpenNode: push(Token::Kind::OpenNode), ++p; break;
            case CloseNode: push(Token::Kind::CloseNode), ++p; break;
            case OpenList: push(Token::Kind::OpenList), ++p; break;
            case CloseList: push(Token::Kind::CloseList), ++p; break;
            }
        }
        if (numbers.count)
            tokens.push_back({Token::Kind::Numbers, {}, numbers});
    }
};

// The nodes this exporter writes and their fields: a node of one type, a list of entries of
// width numbers each, a string or a boolean.
enum class Value { Node, List, String, Bool };
// What a list's numbers count for.
enum class Role { None, Points, Faces };
struct Field {
    std::string_view name;
    Value value;
    std::string_view node = {};
    int width = 1;
    Role role = Role::None;
};
struct NodeType {
    std::string_view name;
    std::span<const Field> fields;
};

constexpr Field s_shape[] = {{"appearance", Value::Node, "Appearance"}, {"geometry", Value::Node, "IndexedFaceSet"}};
constexpr Field s_appearance[] = {{"texture", Value::Node, "ImageTexture"}};
constexpr Field s_imageTexture[] = {{"url", Value::String}, {"repeatS", Value::Bool}, {"repeatT", Value::Bool}};
constexpr Field s_faceSet[] = {{"coord", Value::Node, "Coordinate"},
                               {"coordIndex", Value::List, {}, 1, Role::Faces},
                               {"texCoord", Value::Node, "TextureCoordinate"},
                               {"texCoordIndex", Value::List},
                               {"colorPerVertex", Value::Bool},
                               {"color", Value::Node, "Color"}};
constexpr Field s_coordinate[] = {{"point", Value::List, {}, 3, Role::Points}};
constexpr Field s_textureCoordinate[] = {{"point", Value::List, {}, 2}};
constexpr Field s_color[] = {{"color", Value::List, {}, 3}};
constexpr NodeType s_nodeTypes[] = {{"Shape", s_shape},
                                    {"Appearance", s_appearance},
                                    {"ImageTexture", s_imageTexture},
                                    {"IndexedFaceSet", s_faceSet},
                                    {"Coordinate", s_coordinate},
                                    {"TextureCoordinate", s_textureCoordinate},
                                    {"Color", s_color}};

const NodeType& nodeType(std::string_view name)
{
    for (const NodeType& type : s_nodeTypes)
        if (type.name == name)
            return type;
    return s_nodeTypes[0];
}

// The tokens of the chunks in order, through the exporter's nodes: the Shape nodes counted, the
// faces of their coordIndex lists (a "-1" ends each but the last, which the list's end may end
// instead) and the box of their coordinates.
class Walk {
public:
    Walk(const std::vector<Chunk>& chunks, YHostVrmlSummary& summary) : m_chunks(chunks), m_summary(summary) {}

    // The chunk to cut again with its numbers read, when the walk stopped at a list of points
    // it had taken for indices.
    static constexpr size_t s_none = ~size_t{0};
    size_t unread = s_none;

    bool file()
    {
        while (const Token* t = next()) {
            if (!isWord(t, "Shape"))
                return foreign(t, "where a Shape node belongs");
            if (!node(nodeType("Shape")))
                return false;
            ++m_summary.shapes;
        }
        return true;
    }

private:
    const Token* next()
    {
        while (m_chunk < m_chunks.size() && m_at == m_chunks[m_chunk].tokens.size()) {
            ++m_chunk;
            m_at = 0;
        }
        return m_chunk < m_chunks.size() ? &m_chunks[m_chunk].tokens[m_at++] : nullptr;
    }
    static bool isWord(const Token* t, std::string_view word)
    {
        return t->kind == Token::Kind::Word && t->word == word;
    }

    bool node(const NodeType& type)
    {
        const Token* t = next();
        if (!t)
            return cutShort();
        if (t->kind != Token::Kind::OpenNode)
            return foreign(t, "after " + std::string(type.name));
        while ((t = next())) {
            if (t->kind == Token::Kind::CloseNode)
                return true;
            const Field* field = nullptr;
            for (const Field& f : type.fields)
                if (isWord(t, f.name))
                    field = &f;
            if (!field)
                return foreign(t, "in a " + std::string(type.name) + " node");
            if (!value(*field))
                return false;
        }
        return cutShort();
    }

    bool value(const Field& field)
    {
        const Token* t = next();
        if (!t)
            return cutShort();
        switch (field.value) {
        case Value::Node:
            if (!isWord(t, field.node))
                return foreign(t, "where a " + std::string(field.node) + " node belongs");
            return node(nodeType(field.node));
        case Value::String: return t->kind == Token::Kind::String || foreign(t, "where a string belongs");
        case Value::Bool: return isWord(t, "TRUE") || isWord(t, "FALSE") || foreign(t, "where TRUE or FALSE belongs");
        case Value::List:
            return t->kind == Token::Kind::OpenList
                       ? list(field)
                       : foreign(t, "where the list of " + std::string(field.name) + " belongs");
        }
        return false;
    }

    bool list(const Field& field)
    {
        long count = 0;
        bool any = false, endsWithMinusOne = false;
        for (const Token* t = next();; t = next()) {
            if (!t)
                return cutShort();
            if (t->kind == Token::Kind::CloseList)
                break;
            if (t->kind != Token::Kind::Numbers)
                return foreign(t, "in the list of " + std::string(field.name));
            const Numbers& numbers = t->numbers;
            if (!numbers.read && (field.width != 1 || field.role == Role::Points)) {
                unread = m_chunk;
                return false;
            }
            if (field.role == Role::Points)
                addPoints(numbers, count);
            else if (field.role == Role::Faces)
                m_summary.faces += numbers.minusOnes;
            count += numbers.count;
            any = true;
            endsWithMinusOne = numbers.endsWithMinusOne;
        }
        if (count % field.width != 0)
            return foreign(nullptr, "a list of " + std::string(field.name) + " of " + std::to_string(count) +
                                        " numbers, not entries of " + std::to_string(field.width));
        // A "-1" ends each face but the last, which the list's end may end instead.
        if (field.role == Role::Faces && any && !endsWithMinusOne)
            ++m_summary.faces;
        return true;
    }

    // The numbers of a point list after before others of the list: the first three of the file
    // make its first point, and each place's bounds go to the axis the numbers before make it.
    void addPoints(const Numbers& numbers, long before)
    {
        YHostBox& box = m_summary.box;
        for (long i = 0; !box.has && i < std::min(numbers.count, 3L); ++i) {
            m_firstPoint[m_firstCount++] = numbers.head[i];
            if (m_firstCount == 3)
                box.add(m_firstPoint);
        }
        for (int place = 0; place < 3; ++place)
            box.bound(static_cast<int>((before + place) % 3), numbers.low[place], numbers.high[place]);
    }

    bool foreign(const Token* t, const std::string& where)
    {
        std::string what;
        if (t)
            switch (t->kind) {
            case Token::Kind::Word: what = "'" + t->word.substr(0, 40) + "' "; break;
            case Token::Kind::String: what = "a string "; break;
            case Token::Kind::OpenNode: what = "'{' "; break;
            case Token::Kind::CloseNode: what = "'}' "; break;
            case Token::Kind::OpenList: what = "'[' "; break;
            case Token::Kind::CloseList: what = "']' "; break;
            case Token::Kind::Numbers: what = "numbers "; break;
            }
        m_summary.why = "not a VRML file this exporter writes: " + what + where;
        return false;
    }
    bool cutShort()
    {
        m_summary.why = "cut short: a node or list is not closed";
        return false;
    }

    const std::vector<Chunk>& m_chunks;
    YHostVrmlSummary& m_summary;
    size_t m_chunk = 0;
    size_t m_at = 0;
    float m_firstPoint[3] = {0, 0, 0};
    int m_firstCount = 0;
};

} // namespace

bool YHostVrmlSummary::read(int fd, uint64_t size, int threads)
{
    static constexpr char s_header[] = "#VRML V2.0 utf8";
    char head[sizeof s_header - 1];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
        std::memcmp(head, s_header, sizeof head) != 0) {
        why = "not a VRML file this exporter writes: it does not start with '#VRML V2.0 utf8'";
        return false;
    }
    // The exporter's file says so after its first line, and ends with its own last line: one that
    // lacks it ends before its last shape, or inside it.
    static constexpr char s_mark[] = "#Created by Yaldir VRML exporter", s_end[] = "#End of Yaldir VRML export";
    char start[64] = {}, last[64] = {};
    const ssize_t started = ::pread(fd, start, sizeof start, 0);
    if (started > 0 && std::string_view(start, static_cast<size_t>(started)).find(s_mark) != std::string_view::npos) {
        const uint64_t tail = std::min<uint64_t>(size, sizeof last);
        if (::pread(fd, last, tail, static_cast<off_t>(size - tail)) != static_cast<ssize_t>(tail)) {
            why = "cannot be read whole";
            return false;
        }
        std::string_view ending(last, tail);
        while (!ending.empty() &&
               (ending.back() == '\n' || ending.back() == '\r' || ending.back() == ' ' || ending.back() == '\t'))
            ending.remove_suffix(1);
        if (ending.size() < sizeof s_end - 1 || ending.substr(ending.size() - (sizeof s_end - 1)) != s_end) {
            why = "cut short: it ends before the exporter's last line ('#End of Yaldir VRML export')";
            return false;
        }
    }
    const YHostFileChunks chunks(fd, 0, size, 1, threads);
    std::vector<Chunk> cut(chunks.count());
    std::vector<char> buffer;
    // Chunk k cut again, from a string's text on when the chunk before ends inside one.
    const auto cutAgain = [&](size_t k, bool readAll) {
        std::string_view text;
        if (!chunks.lines(k, buffer, text))
            return false;
        cut[k].cut(text, k > 0 && cut[k - 1].endsInString, readAll);
        return true;
    };
    bool whole = chunks.forEach([&](size_t k, std::vector<char>& own) {
        std::string_view text;
        if (!chunks.lines(k, own, text))
            return false;
        cut[k].cut(text, false, false);
        return true;
    });
    for (size_t k = 1; whole && k < cut.size(); ++k)
        if (cut[k].startsInString != cut[k - 1].endsInString)
            whole = cutAgain(k, cut[k].readAll);
    if (whole && !cut.empty() && cut.back().endsInString) {
        why = "cut short: a string is not closed";
        return false;
    }
    for (;;) {
        if (!whole) {
            why = "cannot be read whole";
            return false;
        }
        Walk walk(cut, *this);
        if (walk.file())
            return true;
        if (walk.unread == Walk::s_none)
            return false;
        whole = cutAgain(walk.unread, true);
        shapes = faces = 0;
        box = YHostBox();
    }
}
