// QvFilaments: the colours of the filaments a printer holds, in extruder order, and the filament
// a colour prints with: the nearest in CIELAB (D65, CIE76 distance), a tie going to the lower
// number. Colours are sRGB; a colour given by real channels (a mean of bytes) is taken as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QvFilaments {
public:
    static constexpr int s_most = 16;
    // The fewest that can be chosen from a scene.
    static constexpr int s_fewestChosen = 2;

    struct Lab {
        double l, a, b;
    };
    // A colour as the mean of count colours of byte channels (1 to s_mostMeaned of them): the
    // channels' sums.
    static constexpr int s_mostMeaned = 4;
    struct Mean {
        int sum[3];
        int count;
    };

    QvFilaments() = default;
    // colours: 0xRRGGBB each, 1 to s_most of them.
    explicit QvFilaments(std::vector<uint32_t> colours);

    // "#d01010 #f0f0f0", 1 to 16 colours of six hex digits, one space apart, optionally followed
    // by " config" (config then true); false for any other text.
    static bool parse(const char* text, std::vector<uint32_t>& colours, bool& config);

    bool empty() const { return m_colours.empty(); }
    int count() const { return static_cast<int>(m_colours.size()); }
    const std::vector<uint32_t>& colours() const { return m_colours; }
    // The filament (0 for the first) nearest to the colour of channels red, green, blue in [0, 255].
    int nearest(double red, double green, double blue) const;
    // The same for a mean, its channels sum / count, without the power per channel.
    int nearest(const Mean& mean) const;

    static Lab lab(double red, double green, double blue);
    static double distance2(const Lab& x, const Lab& y);
    // The code slicers read for a whole, unsubdivided triangle painted with filament k (0 for the
    // first): extruder k + 1 as "4", "8", then "0C" to "DC".
    static const char* code(int filament);
    // "#D01010".
    static std::string hex(uint32_t colour);

private:
    int nearest(const Lab& x) const;
    static Lab labOfLinear(double r, double g, double b);

    std::vector<uint32_t> m_colours;
    std::vector<Lab> m_lab;
};
