// QvMatrix4f: construction, type bookkeeping, products, transforms, comparison, inversion.
#include "QvMatrix4f.h"

#include <cmath>

#include "QvMatrixCode.h"
#include "QvVector3f_Kernel.h"

using QvVector3fKernel::Vec3;

// The constexpr constructor fills this in before any code runs, so initialisers of other static
// objects can read it. A copy carries code 4, so inverse() on it runs the general inverse instead
// of returning early.
constinit const QvMatrix4f QvMatrix4f::m_identity(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                                  0.0f, 0.0f, 0.0f, 0.0f, 1.0f);

namespace {

QvVector3f toVector(const float* v)
{
    return QvVector3f(v[0], v[1], v[2]);
}

} // namespace

QvMatrix4f::QvMatrix4f()
{
    setIdentity();
}

// Assigning a whole new matrix replaces the type code together with the elements, so no stale code
// survives.
void QvMatrix4f::setValue(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                          float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33)
{
    *this = QvMatrix4f(a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33);
}

// Yields only code 4 or 6: identity, translation or rotation elements get 4, so the shortcuts in
// inverse() are lost.
void QvMatrix4f::updateMatrixType()
{
    m_type = typeOfElements(m_mat);
}

bool QvMatrix4f::isValid() const
{
    return true;
}

void QvMatrix4f::setIdentity()
{
    QvMatrixCode::setIdentity(m_mat);
    m_type = TypeIdentity;
}

void QvMatrix4f::setBase(const QvVector3f& x, const QvVector3f& y, const QvVector3f& z, const QvVector3f& o)
{
    const QvVector3f columns[4] = {x, y, z, o};
    for (int c = 0; c < 4; ++c) {
        m_mat[4 * c] = columns[c].x;
        m_mat[4 * c + 1] = columns[c].y;
        m_mat[4 * c + 2] = columns[c].z;
        m_mat[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    }
    m_type = TypeAffine;
}

void QvMatrix4f::setTranslation(const QvVector3f& t)
{
    QvMatrixCode::setTranslate(m_mat, Vec3(t).v);
    m_type = TypeTranslation;
}

QvMatrix4f QvMatrix4f::translation(const QvVector3f& t)
{
    QvMatrix4f m;
    m.setTranslation(t);
    return m;
}

void QvMatrix4f::setScale(const QvVector3f& s)
{
    // Through the multiplication, so that a negative factor turns the zeros of its row into
    // negative zeros, as in every other scaled matrix.
    setIdentity();
    // Needs the code 0 just set by setIdentity, which this call raises to 4.
    multLeftByScale(s);
}

QvMatrix4f QvMatrix4f::scale(const QvVector3f& s)
{
    QvMatrix4f m;
    m.setScale(s);
    return m;
}

void QvMatrix4f::setScale(const QvVector3f& s, const QvVector3f& c)
{
    // Built right to left, the first factor applied to a point coming first. With s.x = 2 and c.x
    // = 1, a point at x = 3 goes to 2, then 4, then 5.
    setTranslation(-c);
    multLeftByScale(s);
    multLeftByTranslate(c);
}

QvMatrix4f QvMatrix4f::scale(const QvVector3f& s, const QvVector3f& c)
{
    QvMatrix4f m;
    m.setScale(s, c);
    return m;
}

void QvMatrix4f::multLeftBy(const QvMatrix4f& n)
{
    // Both factors are copied because m_mat is the output while the product is formed, and n may
    // be this very matrix.
    const QvMatrix4f left = n;
    const QvMatrix4f right = *this;
    QvMatrixCode::multAffineMatrices(m_mat, left.m_mat, right.m_mat);
    m_type = TypeGeneral;
}

void QvMatrix4f::multRightBy(const QvMatrix4f& n)
{
    const QvMatrix4f left = *this;
    const QvMatrix4f right = n;
    QvMatrixCode::multAffineMatrices(m_mat, left.m_mat, right.m_mat);
    m_type = TypeGeneral;
}

void QvMatrix4f::multLeftByTranslate(const QvVector3f& t)
{
    QvMatrixCode::multLeftByTranslate(m_mat, Vec3(t).v);
    // Codes 0, 1 and 2 must rise to 4: inverse() would leave a matrix still marked identity
    // unchanged. Codes 5 and 6 stay.
    if (m_type <= TypeAffine)
        m_type = TypeAffine;
}

void QvMatrix4f::multRightByTranslate(const QvVector3f& t)
{
    QvMatrixCode::multRightByTranslate(m_mat, Vec3(t).v);
    if (m_type <= TypeAffine)
        m_type = TypeAffine;
}

void QvMatrix4f::multLeftByScale(const QvVector3f& s)
{
    QvMatrixCode::multLeftByScale(m_mat, Vec3(s).v);
    // A rotation code may not survive scaling, since inverse() would then take the rigid inverse.
    if (m_type <= TypeAffine)
        m_type = TypeAffine;
}

QvVector3f QvMatrix4f::multVec3f(const QvVector3f& v) const
{
    float out[3];
    QvMatrixCode::multMatrixVec3f(out, m_mat, Vec3(v).v);
    return toVector(out);
}

void QvMatrix4f::multVec3f(QvVector3f* out, const QvVector3f* points, std::size_t n) const
{
    // The points are handed over as a flat run of floats, which relies on QvVector3f being three
    // packed floats.
    QvMatrixCode::multMatrixVec3fArray(&out->x, m_mat, &points->x, n);
}

void QvMatrix4f::transformPoints(QvVector3f* out, const QvVector3f* points, std::size_t n) const
{
    // Tests the type once for the whole array, with the same choice as operator*.
    if (getType() > TypeAffine)
        multVec3f(out, points, n);
    else
        QvMatrixCode::multAffineMatrixVec3fArray(&out->x, m_mat, &points->x, n);
}

QvVector3f QvMatrix4f::multVec3fAsDir(const QvVector3f& v) const
{
    float out[3];
    QvMatrixCode::multAffineMatrixVec3fAsDir(out, m_mat, Vec3(v).v);
    return toVector(out);
}

void QvMatrix4f::multVec4f(QvVector4f& out, const QvVector4f& v) const
{
    // Input and result go through local arrays, so out may be the same object as v.
    const float in[4] = {v.x, v.y, v.z, v.w};
    float result[4];
    QvMatrixCode::multMatrixVec4f(result, m_mat, in);
    out = QvVector4f(result[0], result[1], result[2], result[3]);
}

QvVector3f operator*(const QvMatrix4f& m, const QvVector3f& v)
{
    if (m.getType() > QvMatrix4f::TypeAffine)
        return m.multVec3f(v);
    float out[3];
    QvMatrixCode::multAffineMatrixVec3f(out, m.getValue(), Vec3(v).v);
    return toVector(out);
}

bool QvMatrix4f::equals(const QvMatrix4f& o) const
{
    // A NaN element makes the matrix unequal even to itself, while 0 and -0 count as equal.
    for (int i = 0; i < 16; ++i)
        if (!(m_mat[i] == o.m_mat[i]))
            return false;
    return true;
}

// The isnan tests are needed because a NaN difference is never greater than eps. Equal infinities
// also give a NaN difference and so pass, as does a difference of exactly eps.
bool QvMatrix4f::equalsEps(const QvMatrix4f& o, float eps) const
{
    // A NaN element is within no tolerance of anything.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m_mat[i] - o.m_mat[i]) > eps || std::isnan(m_mat[i]) || std::isnan(o.m_mat[i]))
            return false;
    return true;
}

bool QvMatrix4f::inverse()
{
    // Trusts the code, not the elements: after writes through getValue(), call updateMatrixType
    // first, or changed elements may be returned uninverted with true.
    if (m_type == TypeIdentity)
        return true;
    const QvMatrix4f copy = *this;
    if (m_type == TypeRotation)
        return QvMatrixCode::inverseRotateAndTr(m_mat, copy.m_mat);
    return QvMatrixCode::inverseMatrix(m_mat, copy.m_mat);
}

void QvMatrix4f::transpose3()
{
    // The source must be a copy, as the elements are written back into m_mat.
    const QvMatrix4f copy = *this;
    QvMatrixCode::transpose(m_mat, copy.m_mat);
}

bool QvMatrix4f::mirrors() const
{
    // Reads the elements in storage order, which is the transposed 3x3 part; its determinant is
    // the same.
    const double a = m_mat[0], b = m_mat[1], c = m_mat[2], d = m_mat[4], e = m_mat[5], f = m_mat[6], g = m_mat[8],
                 h = m_mat[9], i = m_mat[10];
    // Diagonal -1, 1, 1 gives -1, hence true; -1, -1, 1 gives 1, hence false. A zero or NaN
    // determinant also gives false.
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g) < 0.0;
}
