// QvColourChoice: a colour histogram and the weighted k-means that picks filaments from it.
#include "QvColourChoice.h"

#include <algorithm>
#include <cmath>

#include "QvFilaments.h"

// Gathers weighted colours into 32768 bins and reduces them to a few that the histogram holds. The
// add methods only sum integers, so the order of filling or merging does not change the counts.
// Once filled, choose places each non-empty bin in CIELAB through QvFilaments, seeds centres,
// refines them and returns one bin's colour per cluster. Bins are filled through binOf and read
// back through colourOf, so the two must keep the same bit layout.
QvColourChoice::QvColourChoice() : m_weights(static_cast<size_t>(s_bins), 0)
{
}

// Red takes the highest five bits: (208, 16, 16) gives levels 26, 2, 2 and bin 26 * 1024 + 2 * 32
// + 2 = 26690.
int QvColourChoice::binOf(double red, double green, double blue)
{
    // Clamping comes before the cast, which is undefined for a double that int cannot hold; a NaN
    // fails both tests and becomes 0.
    const auto level = [](double c) {
        const int byte = c >= 255.0 ? 255 : (c > 0.0 ? static_cast<int>(c) : 0);
        return byte >> (8 - s_bits);
    };
    return level(red) << (2 * s_bits) | level(green) << s_bits | level(blue);
}

// Setting the bit below the level lands mid-bin: level 26 gives 26 * 8 + 4 = 212, so bin 26690
// becomes 0xD41414, which binOf maps back to 26690.
uint32_t QvColourChoice::colourOf(int bin)
{
    constexpr int mask = (1 << s_bits) - 1, shift = 8 - s_bits, half = 1 << (shift - 1);
    const auto byte = [&](int level) { return static_cast<uint32_t>(level << shift | half); };
    return byte(bin >> (2 * s_bits) & mask) << 16 | byte(bin >> s_bits & mask) << 8 | byte(bin & mask);
}

void QvColourChoice::add(double red, double green, double blue, uint64_t weight)
{
    m_weights[static_cast<size_t>(binOf(red, green, blue))] += weight;
}

void QvColourChoice::add(const QvColourChoice& other)
{
    for (size_t k = 0; k < m_weights.size(); ++k)
        m_weights[k] += other.m_weights[k];
}

std::vector<uint32_t> QvColourChoice::choose(int n) const
{
    struct Bin {
        int index;
        double weight;
        QvFilaments::Lab lab;
    };
    std::vector<Bin> bins;
    for (int k = 0; k < s_bins; ++k)
        if (m_weights[static_cast<size_t>(k)] > 0) {
            const uint32_t c = colourOf(k);
            bins.push_back({k, static_cast<double>(m_weights[static_cast<size_t>(k)]),
                            QvFilaments::lab((c >> 16) & 255, (c >> 8) & 255, c & 255)});
        }
    if (bins.empty() || n <= 0)
        return {};
    // The heaviest bin, then each time the bin that the centres so far stand for worst.
    std::vector<QvFilaments::Lab> centres;
    // Squared distance from each bin to its closest centre so far. Starting at infinity lets the
    // first centre set it; after that only the newest centre needs comparing.
    std::vector<double> nearest(bins.size(), INFINITY);
    size_t first = 0;
    for (size_t b = 1; b < bins.size(); ++b)
        if (bins[b].weight > bins[first].weight)
            first = b;
    centres.push_back(bins[first].lab);
    while (static_cast<int>(centres.size()) < n) {
        size_t worst = 0;
        double worstCost = 0.0;
        for (size_t b = 0; b < bins.size(); ++b) {
            nearest[b] = std::min(nearest[b], QvFilaments::distance2(bins[b].lab, centres.back()));
            // Weight 100 at squared distance 4 costs 400 and beats weight 10 at 30. A bin already
            // used as a centre costs 0, so it is not picked twice.
            const double cost = bins[b].weight * nearest[b];
            if (cost > worstCost) {
                worstCost = cost;
                worst = b;
            }
        }
        // Every bin is a centre already.
        if (worstCost == 0.0)
            break;
        centres.push_back(bins[worst].lab);
    }
    // Lloyd's rounds: each bin to its nearest centre (the lower on a tie), each centre to its
    // bins' weighted mean; a centre left without bins stays.
    const size_t k = centres.size();
    std::vector<size_t> cluster(bins.size(), 0);
    std::vector<double> mass(k);
    for (int round = 0; round < s_rounds; ++round) {
        // Round 0 must count as a move: with a single centre every bin stays in cluster 0, and the
        // loop would stop before taking any mean.
        bool moved = round == 0;
        for (size_t b = 0; b < bins.size(); ++b) {
            size_t best = 0;
            double bestDistance = QvFilaments::distance2(bins[b].lab, centres[0]);
            for (size_t c = 1; c < k; ++c) {
                const double d = QvFilaments::distance2(bins[b].lab, centres[c]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            }
            moved = moved || cluster[b] != best;
            cluster[b] = best;
        }
        // Unchanged clusters would give the same means again, so further rounds cannot alter
        // anything.
        if (!moved)
            break;
        std::vector<QvFilaments::Lab> sums(k, QvFilaments::Lab{0, 0, 0});
        std::fill(mass.begin(), mass.end(), 0.0);
        // Floating-point sums depend on their order, so keeping bin order keeps the centres
        // repeatable.
        for (size_t b = 0; b < bins.size(); ++b) {
            QvFilaments::Lab& s = sums[cluster[b]];
            s.l += bins[b].weight * bins[b].lab.l;
            s.a += bins[b].weight * bins[b].lab.a;
            s.b += bins[b].weight * bins[b].lab.b;
            mass[cluster[b]] += bins[b].weight;
        }
        for (size_t c = 0; c < k; ++c)
            if (mass[c] > 0)
                centres[c] = {sums[c].l / mass[c], sums[c].a / mass[c], sums[c].b / mass[c]};
    }
    // Each cluster's colour: the bin of its own nearest to its centre, so that a filament is a
    // colour the scene holds; the heaviest cluster first.
    struct Chosen {
        double mass;
        int bin;
    };
    std::vector<Chosen> chosen;
    for (size_t c = 0; c < k; ++c) {
        // Stays -1 for a cluster without bins, which is then left out, so the result can be
        // shorter than n.
        int best = -1;
        double bestDistance = INFINITY, clusterMass = 0.0;
        for (size_t b = 0; b < bins.size(); ++b)
            if (cluster[b] == c) {
                clusterMass += bins[b].weight;
                const double d = QvFilaments::distance2(bins[b].lab, centres[c]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = bins[b].index;
                }
            }
        if (best >= 0)
            chosen.push_back({clusterMass, best});
    }
    // Stability keeps clusters of equal mass in the order their centres were seeded.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen& x, const Chosen& y) { return x.mass > y.mass; });
    std::vector<uint32_t> colours;
    for (const Chosen& c : chosen)
        colours.push_back(colourOf(c.bin));
    return colours;
}
