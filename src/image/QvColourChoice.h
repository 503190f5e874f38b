// QvColourChoice: the few colours that stand for a scene's many, for as many filaments: a
// histogram of colours at 5 bits a channel, weighted by whole numbers (areas in a fixed unit, so
// that histograms filled on any threads add up to the same counts), then a weighted k-means in
// CIELAB over the bins, started from the heaviest bin and then from the bins farthest from the
// centres chosen (weight times squared distance), every step in bin order: the same colours
// from run to run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QvColourChoice {
public:
    static constexpr int s_bits = 5;
    static constexpr int s_bins = 1 << (3 * s_bits);
    static constexpr int s_rounds = 32;

    QvColourChoice();
    // A colour of channels in [0, 255] (a mean of bytes is floored), weight times.
    void add(double red, double green, double blue, uint64_t weight);
    void add(const QvColourChoice& other);
    uint64_t weight(int bin) const { return m_weights[static_cast<size_t>(bin)]; }

    // At most n colours (0xRRGGBB, the centres of bins that the scene holds), the heaviest
    // cluster's first; fewer when the scene holds fewer bins.
    std::vector<uint32_t> choose(int n) const;

    static int binOf(double red, double green, double blue);
    // The colour at the centre of a bin.
    static uint32_t colourOf(int bin);

private:
    std::vector<uint64_t> m_weights;
};
