// BBox: the axis-aligned bounding box of the system, six floats, min corner then max corner.
//
// The layout is fixed: script memory blocks hold boxes as min.x, min.y, min.z, max.x, max.y,
// max.z and nothing else. A box is empty while max.x < min.x (or either is NaN); the other
// four floats of an empty box mean nothing. All arithmetic is in float.
#pragma once

#include <cstddef>
#include <type_traits>

#include "QvArray.h"
#include "QvVector3f.h"

class BBox {
public:
    QvVector3f m_min;
    QvVector3f m_max;

    // Empty: min (0, 0, 0), max (-1, 0, 0).
    constexpr BBox() : m_min(0.0f, 0.0f, 0.0f), m_max(-1.0f, 0.0f, 0.0f) {}
    constexpr BBox(const QvVector3f& min, const QvVector3f& max) : m_min(min), m_max(max) {}

    const QvVector3f& getMin() const { return m_min; }
    const QvVector3f& getMax() const { return m_max; }

    // Writes min.x = 0 and max.x = -1 only; the other four floats keep their values.
    void clear();
    bool isInitialized() const { return m_max.x >= m_min.x; }

    void add(const QvVector3f& p);
    // An initialised box grows by the other's two corners, whether or not the other is
    // initialised; an empty box becomes a copy of the other.
    void add(const BBox& other);
    void add(const QvArray<QvVector3f>& points);
    // The n points in order, as add of each.
    void add(const QvVector3f* points, std::size_t n);

    // The measures read the floats as they are, also on an empty box.
    QvVector3f getCenter() const;
    float getMaxSize() const;
    float getMinSize() const;
    float getDiameter() const;
    float getArea() const;

    // Whether the closed boxes overlap; touching counts.
    bool intersectBBox(const BBox& other) const;
    // Whether the segment a-b meets the box, clipping against the x, y and z slabs in turn;
    // t receives the entry parameter along a-b (0 when a is inside). t is written only when
    // the result is true.
    bool intersectSegment(const QvVector3f& a, const QvVector3f& b, float& t) const;

    // Squared distances from p to the nearest and to the farthest corner. False on an empty
    // box, with the outputs left untouched.
    bool getMinMaxDistance2(const QvVector3f& p, float& near2, float& far2) const;
    // Squared distance from p to the box and the squared min-max distance of nearest-neighbour
    // search. False on an empty box, with the outputs left untouched.
    bool getNearestPointInBBoxMinMaxDistance2(const QvVector3f& p, float& min2, float& minmax2) const;
};

static_assert(sizeof(BBox) == 24);
static_assert(std::is_trivially_copyable_v<BBox>);
static_assert(std::is_standard_layout_v<BBox>);
