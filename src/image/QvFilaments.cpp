// QvFilaments: filament colours and the nearest of them in CIELAB.
#include "QvFilaments.h"

#include <cmath>
#include <cstring>

#include "QvAssert.h"

// Converts the filament colours to CIELAB once, then matches colours against them by squared
// distance. Real channels and small means reach linear light by different ways, a power or a
// table, then share labOfLinear and the private nearest. m_lab runs parallel to m_colours, so an
// index found in one is the filament number in both. parse reads a colour list from text, while
// code and hex write text out.
QvFilaments::QvFilaments(std::vector<uint32_t> colours) : m_colours(std::move(colours))
{
    QV_ASSERT(m_colours.size() <= static_cast<size_t>(s_most), "QvFilaments: more filaments than a printer holds");
    for (uint32_t c : m_colours)
        m_lab.push_back(lab((c >> 16) & 255, (c >> 8) & 255, c & 255));
}

// Works on local copies and assigns both outputs only at the end, so a refused text leaves the
// caller's values untouched.
bool QvFilaments::parse(const char* text, std::vector<uint32_t>& colours, bool& config)
{
    if (!text)
        return false;
    std::vector<uint32_t> read;
    const char* at = text;
    const auto digit = [](char c) {
        return c >= '0' && c <= '9'
                   ? c - '0'
                   : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1));
    };
    bool withConfig = false;
    for (;;) {
        if (*at != '#')
            return false;
        uint32_t colour = 0;
        for (int k = 1; k <= 6; ++k) {
            // The terminator is no digit, so a short colour returns here before anything past the
            // string's end is read.
            const int d = digit(at[k]);
            if (d < 0)
                return false;
            colour = colour << 4 | static_cast<uint32_t>(d);
        }
        read.push_back(colour);
        at += 7;
        // Tested after the push: the 17th colour is the one that refuses the text.
        if (read.size() > static_cast<size_t>(s_most))
            return false;
        if (*at == '\0')
            break;
        if (*at != ' ')
            return false;
        ++at;
        // Compares through to the terminator, so the word must come last. Anything else goes round
        // again and has to start with '#', which also refuses a trailing or doubled space.
        if (std::strcmp(at, "config") == 0) {
            withConfig = true;
            break;
        }
    }
    colours = std::move(read);
    config = withConfig;
    return true;
}

int QvFilaments::nearest(double red, double green, double blue) const
{
    return nearest(lab(red, green, blue));
}

namespace {

double linear(double c)
{
    c /= 255.0;
    // The straight piece covers the darkest values: 10 / 255 is about 0.0392 and takes it, 11 /
    // 255 is about 0.0431 and takes the power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

int QvFilaments::nearest(const Mean& mean) const
{
    // linear(sum / count) for every sum of up to s_mostMeaned bytes, made once.
    static const std::vector<double>* const tables = [] {
        // Indexed by count, then by sum: count 4 has 255 * 4 + 1 = 1021 entries, and index 0 stays
        // empty.
        static std::vector<double> t[s_mostMeaned + 1];
        for (int count = 1; count <= s_mostMeaned; ++count)
            for (int sum = 0; sum <= 255 * count; ++sum)
                t[count].push_back(linear(static_cast<double>(sum) / count));
        return t;
    }();
    QV_ASSERT(mean.count >= 1 && mean.count <= s_mostMeaned, "QvFilaments: a mean of too many colours");
    // A sum of 510 over 4 reads linear(127.5), as the overload for real channels would compute.
    // Each sum must lie within 0 to 255 * count.
    const std::vector<double>& t = tables[mean.count];
    return nearest(labOfLinear(t[static_cast<size_t>(mean.sum[0])], t[static_cast<size_t>(mean.sum[1])],
                               t[static_cast<size_t>(mean.sum[2])]));
}

int QvFilaments::nearest(const Lab& x) const
{
    QV_ASSERT(!m_lab.empty(), "QvFilaments: no filament to choose from");
    int best = 0;
    double bestDistance = distance2(x, m_lab[0]);
    for (size_t k = 1; k < m_lab.size(); ++k) {
        const double d = distance2(x, m_lab[k]);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(k);
        }
    }
    return best;
}

QvFilaments::Lab QvFilaments::lab(double red, double green, double blue)
{
    return labOfLinear(linear(red), linear(green), linear(blue));
}

QvFilaments::Lab QvFilaments::labOfLinear(double r, double g, double b)
{
    // sRGB to XYZ, then relative to the D65 white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    // No division here: the white's Y is 1, as these coefficients add up to 1 within rounding.
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) {
        constexpr double d = 6.0 / 29.0;
        // Both pieces give 6/29 at the threshold, so they join without a step. Black gives f =
        // 4/29, hence l = 116 * 4/29 - 16 = 0.
        return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
    };
    const double fx = f(x), fy = f(y), fz = f(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Left squared, since a root would not change which is nearest; QvColourChoice also weighs its
// seeding cost with this value.
double QvFilaments::distance2(const Lab& x, const Lab& y)
{
    const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

// Filament 0 is state 1, and 1 << 2 is 4. Filament 15 is state 16: 16 - 3 = 13 gives D, written
// before the C.
const char* QvFilaments::code(int filament)
{
    // Two bits of state after two of split (none); past state 2, the state's 0b11 and a nibble of
    // state - 3, the nibbles written last first. Readers ignore lower-case digits.
    static const char* const codes[s_most] = {"4",  "8",  "0C", "1C", "2C", "3C", "4C", "5C",
                                              "6C", "7C", "8C", "9C", "AC", "BC", "CC", "DC"};
    QV_ASSERT(filament >= 0 && filament < s_most, "QvFilaments: no such filament");
    return codes[filament];
}

std::string QvFilaments::hex(uint32_t colour)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    // Highest nibble first with leading zeros kept: 0x00000A gives "#00000A", and bits above the
    // 24th are dropped.
    for (int shift = 20; shift >= 0; shift -= 4)
        text += digits[(colour >> shift) & 15];
    return text;
}
