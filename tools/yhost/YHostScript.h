// YHostScript: the stand-in host's script, parsed whole before any line runs.
//
// A line is an entry point's name followed by at most one quoted text, one number and two
// @blocks (mem1, then mem2), in any order; "mem NAME SIZE" makes a zeroed block, "dump NAME float|int|hex" prints
// one. "#" starts a comment outside a text.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct YHostStatement {
    enum class Kind { Call, Mem, Dump };

    Kind kind = Kind::Call;
    int line = 0;
    std::string name;                // entry point, or block for mem and dump
    std::optional<std::string> text; // unescaped
    std::optional<double> number;
    std::string block;      // first @block of a call (mem1); empty for none
    std::string block2;     // second @block (mem2); empty for none
    std::string dumpFormat; // float, int or hex
    long size = 0;          // mem size
    std::string echo;       // the call as the script wrote it, spaces normalised
};

class YHostScript {
public:
    static constexpr long s_maxBlockSize = 1L << 30;

    // Parses the whole text; false with error set to "LINE: what is wrong" on the first fault.
    bool parse(const std::string& source, std::string& error);

    const std::vector<YHostStatement>& statements() const { return m_statements; }

    // Statements made by a program rather than parsed (yhost export's): the text goes to the
    // entry point as it is, whatever bytes it holds (a newline, a quote), with no script line
    // between. The block must have been made by mem() before.
    void call(const std::string& name, std::optional<std::string> text = std::nullopt,
              std::optional<double> number = std::nullopt, const std::string& block = "");
    void mem(const std::string& name, long size);

    // A text as a script writes it: quoted, with \" and \\ escaped.
    static std::string quote(const std::string& text);

private:
    std::vector<YHostStatement> m_statements;
};
