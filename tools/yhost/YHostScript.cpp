// YHostScript: tokenising and checking script lines.
#include "YHostScript.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

// Turns script text into a list of statements, one for each line that holds more than blanks and a
// comment. parse cuts the text into lines, tokenize cuts a line into tokens, and the first token
// picks parseBlockLine or parseCallLine to check the rest and fill the statement. Both share the
// set of block names defined so far, so a block's mem line must come before the lines that use it.
// The first fault ends the parse. call and mem append to the same list directly, without the
// tokeniser or its checks.
struct Token {
    std::string text;
    // Keeps "5" in quotes a text while a bare 5 is a number; the quotes themselves are not in
    // text.
    bool quoted = false;
};

// The casts matter: std::isalpha and std::isalnum are undefined for a negative char, which a byte
// above 127 can be.
bool isIdentifier(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Appends to tokens, so the caller passes an empty vector. The line foo "a b" 2 # x gives foo, a b
// (quoted) and 2.
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error)
{
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token token{"", true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // i moves past d at once, so line[i] below is the character after a backslash, and
                // after the closing quote i already stands on what follows the text.
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // Only \" and \\ are escapes; any other backslash stays as it is ("C:\dir").
                if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
                    token.text += line[i++];
                else
                    token.text += d;
            }
            if (!closed) {
                error = "unterminated text";
                return false;
            }
            // "a"b is refused rather than split in two, but "a"#b passes, its rest being a
            // comment.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
                error = "a text must be followed by a blank";
                return false;
            }
            tokens.push_back(std::move(token));
        } else {
            const size_t start = i;
            // A quote inside a bare word does not end it: ab"c" is one unquoted token, quotes
            // included.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
                ++i;
            tokens.push_back({line.substr(start, i - start), false});
        }
    }
    return true;
}

bool parseNumber(const std::string& s, double& value)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would otherwise
    // fail a good number.
    errno = 0;
    value = std::strtod(s.c_str(), &end);
    // The whole token must be used up: 12x stops at x and fails, and 1e999 fails through ERANGE.
    return end == s.c_str() + s.size() && errno != ERANGE;
}

// "mem NAME SIZE" defines a block, "dump NAME FORMAT" prints one defined before; false with
// what set when the line is not one of them.
bool parseBlockLine(const std::vector<Token>& tokens, std::set<std::string>& blocks, YHostStatement& st,
                    std::string& what)
{
    const std::string& head = tokens[0].text;
    if (tokens.size() != 3 || tokens[1].quoted || tokens[2].quoted) {
        what = head == "mem" ? "usage: mem NAME SIZE" : "usage: dump NAME float|int|hex";
        return false;
    }
    st.name = tokens[1].text;
    if (!isIdentifier(st.name)) {
        what = "bad block name '" + st.name + "'";
        return false;
    }
    if (head == "mem") {
        st.kind = YHostStatement::Kind::Mem;
        double size = 0;
        if (!parseNumber(tokens[2].text, size) || size != static_cast<double>(static_cast<long>(size)) || size < 0 ||
            size > static_cast<double>(YHostScript::s_maxBlockSize)) {
            what = "bad block size '" + tokens[2].text + "' (a whole number from 0 to " +
                   std::to_string(YHostScript::s_maxBlockSize) + ")";
            return false;
        }
        // One insert both tests for a duplicate and records the name for the lines after it.
        if (!blocks.insert(st.name).second) {
            what = "block '" + st.name + "' is already defined";
            return false;
        }
        st.size = static_cast<long>(size);
        return true;
    }
    st.kind = YHostStatement::Kind::Dump;
    st.dumpFormat = tokens[2].text;
    if (st.dumpFormat != "float" && st.dumpFormat != "int" && st.dumpFormat != "hex") {
        what = "bad dump format '" + st.dumpFormat + "' (float, int or hex)";
        return false;
    }
    if (!blocks.count(st.name)) {
        what = "unknown block '" + st.name + "'";
        return false;
    }
    return true;
}

// An entry point's name and its arguments, each recognised by its form; false with what set on
// the first argument that is malformed or comes twice.
bool parseCallLine(const std::vector<Token>& tokens, const std::set<std::string>& blocks, YHostStatement& st,
                   std::string& what)
{
    const std::string& head = tokens[0].text;
    if (!isIdentifier(head)) {
        what = "bad entry point name '" + head + "'";
        return false;
    }
    st.name = head;
    // The echo grows in the order the arguments come, with one space between them.
    st.echo = head;
    for (size_t t = 1; t < tokens.size(); ++t) {
        const Token& token = tokens[t];
        if (token.quoted) {
            // Tests the optional, not the string, so an empty text "" counts as given.
            if (st.text) {
                what = "more than one text";
                return false;
            }
            st.text = token.text;
            // The token was unescaped by tokenize, so it is quoted again to read as a script would
            // write it.
            st.echo += " " + YHostScript::quote(token.text);
        } else if (token.text[0] == '@') {
            if (!st.block2.empty()) {
                what = "more than two blocks";
                return false;
            }
            // A reference, so the name lands in the statement itself: the first @block in block,
            // the second in block2. A lone @ gives an empty name, which isIdentifier refuses, so
            // an empty field still means none.
            std::string& block = st.block.empty() ? st.block : st.block2;
            block = token.text.substr(1);
            if (!isIdentifier(block)) {
                what = "bad block name '" + token.text + "'";
                return false;
            }
            if (!blocks.count(block)) {
                what = "unknown block '" + block + "'";
                return false;
            }
            st.echo += " " + token.text;
        } else {
            double value = 0;
            if (!parseNumber(token.text, value)) {
                what = "bad number '" + token.text + "'";
                return false;
            }
            if (st.number) {
                what = "more than one number";
                return false;
            }
            st.number = value;
            st.echo += " " + token.text;
        }
    }
    return true;
}

} // namespace

bool YHostScript::parse(const std::string& source, std::string& error)
{
    // Drops statements added by call and mem too. After a fault, the statements of the lines
    // before it remain.
    m_statements.clear();
    std::set<std::string> blocks;
    std::istringstream in(source);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& what) {
        error = std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in an error matches the source text.
        ++lineNumber;
        std::vector<Token> tokens;
        std::string what;
        if (!tokenize(line, tokens, what))
            return fail(what);
        if (tokens.empty())
            continue;
        if (tokens[0].quoted)
            return fail("a line must start with an entry point's name, not a text");
        YHostStatement st;
        st.line = lineNumber;
        const std::string& head = tokens[0].text;
        const bool ok = head == "mem" || head == "dump" ? parseBlockLine(tokens, blocks, st, what)
                                                        : parseCallLine(tokens, blocks, st, what);
        if (!ok)
            return fail(what);
        m_statements.push_back(std::move(st));
    }
    return true;
}

void YHostScript::call(const std::string& name, std::optional<std::string> text, std::optional<double> number,
                       const std::string& block)
{
    YHostStatement st;
    // With no script line to name, the statement's place in the list serves: the third gets 3.
    st.line = static_cast<int>(m_statements.size()) + 1;
    st.name = name;
    st.echo = name;
    if (text)
        st.echo += " " + quote(*text);
    if (number) {
        char shown[32];
        // 17 significant digits bring back the same double, so 0.1 shows as 0.10000000000000001;
        // the longest such form fits in 32 bytes.
        std::snprintf(shown, sizeof shown, "%.17g", *number);
        st.echo += std::string(" ") + shown;
    }
    if (!block.empty())
        st.echo += " @" + block;
    // Moved only now, since the echo above still needed the text.
    st.text = std::move(text);
    st.number = number;
    st.block = block;
    m_statements.push_back(std::move(st));
}

void YHostScript::mem(const std::string& name, long size)
{
    YHostStatement st;
    st.kind = YHostStatement::Kind::Mem;
    st.line = static_cast<int>(m_statements.size()) + 1;
    st.name = name;
    st.size = size;
    m_statements.push_back(std::move(st));
}

// The reverse of tokenize's escapes: C:\dir becomes "C:\\dir", which reads back as C:\dir. A
// newline is left as it is, so such a text does not fit on one script line.
std::string YHostScript::quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}
