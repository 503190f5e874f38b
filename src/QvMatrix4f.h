// QvMatrix4f: the 4x4 float transform of the system, with a type code for cheaper paths.
//
// Sixteen floats and then an int type code, nothing else. Points are column vectors
// (p' = M p); the element of row r and column c is at index 4c + r, so 12-14 hold the
// translation and 3, 7, 11, 15 the bottom (projective) row. All element arithmetic is done by
// QvMatrixCode.
//
// Type codes, in an order that matters: 4 or lower counts as affine for operator* and for the
// single-factor multiplications. The code records how the matrix was built; it is not derived
// from the elements, except by updateMatrixType. Code that needs to know whether a matrix is
// the identity compares elements with equals, never type codes.
#pragma once

#include <cstddef>
#include <type_traits>

#include "QvVector3f.h"
#include "QvVector4f.h"

class QvQuaternion;

class QvMatrix4f {
public:
    enum Type : int {
        TypeIdentity = 0,    // setIdentity
        TypeTranslation = 1, // setTranslation
        TypeRotation = 2,    // rotation, possibly about a centre
        TypeAffine = 4,      // the constructors, setValue, setBase, setScale, updateMatrixType
        TypeFront = 5,       // produced by nothing; only isFront accepts it
        TypeGeneral = 6,     // multLeftBy, multRightBy, updateMatrixType
    };

    // The identity, code 0.
    QvMatrix4f();
    // The arguments in mathematical row-major order: element (r, c) is argument 4r + c and
    // goes to index 4c + r. The code follows from the bottom row, as updateMatrixType sets it.
    constexpr QvMatrix4f(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                         float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33)
        : m_mat{a00, a10, a20, a30, a01, a11, a21, a31, a02, a12, a22, a32, a03, a13, a23, a33},
          m_type(typeOfElements(m_mat))
    {
    }
    QvMatrix4f(const QvMatrix4f&) = default;
    QvMatrix4f& operator=(const QvMatrix4f&) = default;

    const float* getValue() const { return m_mat; }
    // Writing elements through this pointer leaves the type code as it was.
    float* getValue() { return m_mat; }
    float operator[](int i) const { return m_mat[i]; }
    int getType() const { return m_type; }

    // As the 16-float constructor.
    void setValue(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13, float a20,
                  float a21, float a22, float a23, float a30, float a31, float a32, float a33);
    // Code 4 when the bottom row is exactly 0, 0, 0, 1 (NaN fails), otherwise 6.
    void updateMatrixType();
    bool isValid() const;

    // The identity elements and code 0.
    void setIdentity();
    // Columns x, y, z, translation o, bottom row 0, 0, 0, 1; code 4.
    void setBase(const QvVector3f& x, const QvVector3f& y, const QvVector3f& z, const QvVector3f& o);
    // The identity elements with translation t; code 1.
    void setTranslation(const QvVector3f& t);
    static QvMatrix4f translation(const QvVector3f& t);
    // The identity scaled by multLeftByScale(s); code 4.
    void setScale(const QvVector3f& s);
    static QvMatrix4f scale(const QvVector3f& s);
    // The scale by s about the centre c, T(c) . S(s) . T(-c); code 4.
    void setScale(const QvVector3f& s, const QvVector3f& c);
    static QvMatrix4f scale(const QvVector3f& s, const QvVector3f& c);

    // this = n . this, the affine product (both bottom rows ignored); n may be this; code 6.
    void multLeftBy(const QvMatrix4f& n);
    // this = this . n, the affine product; n may be this; code 6.
    void multRightBy(const QvMatrix4f& n);
    // this = T(t) . this: the translation grows by t. Code 4 if it was 4 or lower.
    void multLeftByTranslate(const QvVector3f& t);
    // this = this . T(t), for an affine matrix. Code 4 if it was 4 or lower.
    void multRightByTranslate(const QvVector3f& t);
    // this = S(s) . this: rows 0, 1, 2 times s.x, s.y, s.z; the bottom row is untouched.
    // Code 4 if it was 4 or lower.
    void multLeftByScale(const QvVector3f& s);

    // Projective transform of the point v, in double with one rounding per component;
    // w == 0 gives (0, 0, 0).
    QvVector3f multVec3f(const QvVector3f& v) const;
    // multVec3f and operator* of n points, in place or not: one call for a whole mesh.
    void multVec3f(QvVector3f* out, const QvVector3f* points, std::size_t n) const;
    void transformPoints(QvVector3f* out, const QvVector3f* points, std::size_t n) const;
    // Direction transform: the upper-left 3x3 only, in double.
    QvVector3f multVec3fAsDir(const QvVector3f& v) const;
    // out = M v with all four rows, in double.
    void multVec4f(QvVector4f& out, const QvVector4f& v) const;

    // All 16 elements equal (==); the type codes are not compared.
    bool equals(const QvMatrix4f& o) const;
    // No element differs by more than eps; a NaN element fails.
    bool equalsEps(const QvMatrix4f& o, float eps) const;
    // Inverts in place by the type code: code 0 changes nothing, code 2 takes the rigid
    // inverse, any other code the general inverse. False, with the elements unchanged, for a
    // singular matrix. The code is never changed.
    bool inverse();
    // Transposes all 16 elements; the code is left as it was.
    void transpose3();

    // The identity elements with code 4 (built with the 16-float constructor).
    static const QvMatrix4f m_identity;

private:
    static constexpr int typeOfElements(const float* m)
    {
        return (m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f) ? TypeAffine : TypeGeneral;
    }

    float m_mat[16];
    int m_type;

    friend struct QvMatrix4fLayout;

    // === Rotations, scale along a direction, queries and decompositions ====================
    // Defined in QvMatrix4f_Rotation.cpp.
public:
    // The same 16 elements as setBase: columns x, y, z, translation o. The code is left as
    // it was.
    void setRotationFromXYZToAxis(const QvVector3f& x, const QvVector3f& y, const QvVector3f& z, const QvVector3f& o);
    // The inverse of that frame for orthonormal x, y, z: rows x, y, z and translation
    // (-(x . o), -(y . o), -(z . o)). The code is left as it was.
    void setRotationFromAxisToXYZ(const QvVector3f& x, const QvVector3f& y, const QvVector3f& z, const QvVector3f& o);
    // Maps frame 1 onto frame 2 (both orthonormal): F2 . F1^-1; code 6.
    void setRotationFromAxisToAxis(const QvVector3f& x1, const QvVector3f& y1, const QvVector3f& z1,
                                   const QvVector3f& o1, const QvVector3f& x2, const QvVector3f& y2,
                                   const QvVector3f& z2, const QvVector3f& o2);
    // The scale by f along the direction dir, the identity across it; code 6.
    void setScale(const QvVector3f& dir, float f);
    // The rotation by angle (radians) about axis through the origin, all 16 elements; code 2.
    // axis need not be of unit length; shorter than 1e-7 gives the identity elements.
    void setRotation(const QvVector3f& axis, float angle);
    // The same rotation about the centre c: T(c) . R . T(-c); code 2.
    void setRotation(const QvVector3f& axis, float angle, const QvVector3f& c);
    // The rotation of the unit quaternion q about the centre c; code 2.
    void setRotation(const QvQuaternion& q, const QvVector3f& c);
    // The rotation turning direction from into direction to; code 2. Opposite directions (a
    // squared cross product below 1e-7 and an angle above pi/2) give a half turn about an axis
    // orthogonal to from. Same directions leave the matrix exactly as it was, code included.
    // The threshold is on the cross product itself: from and to should be of about unit length.
    void setRotationFromTo(const QvVector3f& from, const QvVector3f& to);
    // T(c2) . R . T(-c1) with R as above; code 2.
    void setRotationFromTo(const QvVector3f& from, const QvVector3f& to, const QvVector3f& c1, const QvVector3f& c2);

    // The cosine between the transformed direction b and the Z axis; a is not used.
    float getCosAngle(const QvVector3f& a, const QvVector3f& b) const;
    // Whether the plane through p with normal n (unit length) faces front after this
    // projective transform: the projected tangents turn clockwise. False unless the code is 5.
    bool isFront(const QvVector3f& p, const QvVector3f& n) const;
    // Whether the 3x3 part's determinant (in double) is negative: the transform turns windings
    // inside out.
    bool mirrors() const;
    // Does nothing; true.
    bool orthoNormalizeMatrix(QvMatrix4f& out) const;
    // out gets the three axis columns normalised and this translation (out's bottom row is not
    // written) and code 6; scales the former column lengths (1 for a column shorter than
    // 1e-24, left as it was). True.
    bool normalizeMatrix(QvMatrix4f& out, QvVector3f& scales) const;
    // t the translation; s the column lengths, each negative when its diagonal element is; m
    // the columns divided by s with translation 0 and bottom row 0, 0, 0, 1 (m's code is left
    // as it was). A zero column gives NaN in m.
    void getTMSDecomp(QvVector3f& t, QvMatrix4f& m, QvVector3f& s) const;
    // s the column lengths and r the unit columns with this translation (r's code is left as
    // it was). True when the unit columns are orthogonal within 1e-5; otherwise r is
    // orthonormalised from X and Y and the result is false, as it is for a zero column.
    bool getRSDecomp(QvMatrix4f& r, QvVector3f& s) const;
    // getRSDecomp, then t the translation and r without it, code 6. False, with t not
    // written, when getRSDecomp is false.
    bool getTRSDecomp(QvVector3f& t, QvMatrix4f& r, QvVector3f& s) const;
    // QvMatrixCode::factor of this matrix, or of T(-c) . this . T(c) when c is not null: t the
    // translation, r the rotation, s the scales, so the scale orientation; r and so get code
    // 6. When the 3x3 determinant is below 1e-12, r, s and so keep their values.
    void getTransform(QvVector3f& t, QvMatrix4f& r, QvVector3f& s, QvMatrix4f& so, const QvVector3f* c) const;
};

// With a code of 4 or lower the affine transform (no w, no division, in double); otherwise as
// multVec3f.
QvVector3f operator*(const QvMatrix4f& m, const QvVector3f& v);

struct QvMatrix4fLayout {
    static constexpr std::size_t elementsOffset = offsetof(QvMatrix4f, m_mat);
    static constexpr std::size_t typeOffset = offsetof(QvMatrix4f, m_type);
};

static_assert(sizeof(QvMatrix4f) == 68);
static_assert(QvMatrix4fLayout::elementsOffset == 0 && QvMatrix4fLayout::typeOffset == 64);
static_assert(std::is_trivially_copyable_v<QvMatrix4f>);
static_assert(std::is_standard_layout_v<QvMatrix4f>);
