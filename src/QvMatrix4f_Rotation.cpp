// QvMatrix4f_Rotation: rotation set-ups, scale along a direction, queries and decompositions.
#include "QvMatrix4f.h"

#include <cmath>

#include "QvMatrixCode.h"
#include "QvQuaternion.h"
#include "QvVector3f_Kernel.h"

using QvVector3fKernel::kHalfPi;
using QvVector3fKernel::Vec3;

namespace {

// Sets matrices up as rotations, frame changes and directional scales, and takes them apart into
// translation, rotation and scale. The set-ups build on one another: the scale along a direction
// uses setRotationFromTo, which uses the axis and angle form, which leaves the elements to
// QvMatrixCode. Translating changes the type code, so the set-ups that promise code 2 write it
// last. The decompositions copy what they read into locals before writing results, so an output
// matrix may be the source itself.
constexpr float kPiF = 3.14159274f;

QvVector3f column(const float* m, int c)
{
    return QvVector3f(m[4 * c], m[4 * c + 1], m[4 * c + 2]);
}

void setColumn(float* m, int c, const QvVector3f& v)
{
    m[4 * c] = v.x;
    m[4 * c + 1] = v.y;
    m[4 * c + 2] = v.z;
}

} // namespace

// --- Set-ups --------------------------------------------------------------------------------

void QvMatrix4f::setRotationFromXYZToAxis(const QvVector3f& x, const QvVector3f& y, const QvVector3f& z,
                                          const QvVector3f& o)
{
    // setBase sets code 4, so the old code is saved around it; this is how getRSDecomp leaves r's
    // code alone.
    const int type = m_type;
    setBase(x, y, z, o);
    m_type = type;
}

void QvMatrix4f::setRotationFromAxisToXYZ(const QvVector3f& x, const QvVector3f& y, const QvVector3f& z,
                                          const QvVector3f& o)
{
    const QvVector3f rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        m_mat[r] = rows[r].x;
        m_mat[4 + r] = rows[r].y;
        m_mat[8 + r] = rows[r].z;
        // Moves o to the origin: x = (1, 0, 0) and o = (5, 0, 0) give an x translation of -5.
        m_mat[12 + r] = -rows[r].dot(o);
    }
    m_mat[3] = m_mat[7] = m_mat[11] = 0.0f;
    m_mat[15] = 1.0f;
}

void QvMatrix4f::setRotationFromAxisToAxis(const QvVector3f& x1, const QvVector3f& y1, const QvVector3f& z1,
                                           const QvVector3f& o1, const QvVector3f& x2, const QvVector3f& y2,
                                           const QvVector3f& z2, const QvVector3f& o2)
{
    QvMatrix4f toFrame2;
    toFrame2.setRotationFromXYZToAxis(x2, y2, z2, o2);
    setRotationFromAxisToXYZ(x1, y1, z1, o1);
    multLeftBy(toFrame2);
}

void QvMatrix4f::setScale(const QvVector3f& dir, float f)
{
    // R takes dir onto X, where the scale acts on x alone.
    QvMatrix4f r;
    r.setRotationFromTo(dir, QvVector3f::m_axis[0], QvVector3f::m_zero, QvVector3f::m_zero);
    *this = r;
    multLeftByScale(QvVector3f(f, 1.0f, 1.0f));
    // r carries code 2 from its set-up, so this is the rigid inverse, which turns X back onto dir.
    r.inverse();
    multLeftBy(r);
}

void QvMatrix4f::setRotation(const QvVector3f& axis, float angle)
{
    QvMatrixCode::setRotate(m_mat, Vec3(axis).v, angle);
    m_type = TypeRotation;
}

void QvMatrix4f::setRotation(const QvVector3f& axis, float angle, const QvVector3f& c)
{
    setIdentity();
    setRotation(axis, angle);
    multLeftByTranslate(c);
    // For a half turn about Z with c = (1, 0, 0) the x translation goes from 1 to 2, so c maps to
    // -1 + 2 = 1 and stays put.
    multRightByTranslate(-c);
    m_type = TypeRotation;
}

void QvMatrix4f::setRotation(const QvQuaternion& q, const QvVector3f& c)
{
    const float quat[4] = {q.w, q.x, q.y, q.z};
    QvMatrixCode::quaternionToMatrix(m_mat, quat);
    multLeftByTranslate(c);
    multRightByTranslate(-c);
    m_type = TypeRotation;
}

void QvMatrix4f::setRotationFromTo(const QvVector3f& from, const QvVector3f& to)
{
    QvVector3f axis;
    QvVector3f::cross(axis, from, to);
    const float angle = float(from.angleD(to));
    // For unit vectors this is the squared sine, so the cross product serves as axis down to about
    // 3.2e-4 radians from parallel. From X to Y it is 1, and the turn is pi/2.
    if (double(axis.squaredLength()) >= 1e-7) {
        setRotation(axis, angle, QvVector3f::m_zero);
    } else if (angle > kHalfPi) {
        QvVector3f orthogonal;
        from.findOrthogonalVector(orthogonal);
        setRotation(orthogonal, kPiF);
    }
}

void QvMatrix4f::setRotationFromTo(const QvVector3f& from, const QvVector3f& to, const QvVector3f& c1,
                                   const QvVector3f& c2)
{
    // Same directions leave the elements alone, and the translations then act on whatever the
    // matrix held; setScale passes a fresh identity here.
    setRotationFromTo(from, to);
    multRightByTranslate(-c1);
    multLeftByTranslate(c2);
    m_type = TypeRotation;
}

// --- Queries and decompositions -------------------------------------------------------------

float QvMatrix4f::getCosAngle(const QvVector3f& /*a*/, const QvVector3f& b) const
{
    QvVector3f d = multVec3fAsDir(b);
    d.normalize();
    return d.z;
}

bool QvMatrix4f::isFront(const QvVector3f& p, const QvVector3f& n) const
{
    if (m_type != TypeFront)
        return false;
    const QvVector4f point(p, 1.0f);
    QvVector4f u, v;
    // u and v span the plane, with u x v along n. The split on n.x keeps u from vanishing: its
    // squared length is above 0.25 in the first case and at least 0.75 in the second.
    if (n.x > 0.5f || n.x < -0.5f) {
        u = QvVector4f(n.y, -n.x, 0.0f, 0.0f);
        v = QvVector4f(n.z * n.x, n.z * n.y, n.z * n.z - 1.0f, 0.0f);
    } else {
        u = QvVector4f(0.0f, n.z, -n.y, 0.0f);
        v = QvVector4f(n.x * n.x - 1.0f, n.x * n.y, n.x * n.z, 0.0f);
    }
    QvVector4f pt, ut, vt;
    multVec4f(pt, point);
    multVec4f(ut, u);
    multVec4f(vt, v);
    // The determinant of ut, vt and pt over x, y and w, which needs no division by w. With
    // identity elements and p at the origin, n = (0, 0, 1) gives 1, not front, and n = (0, 0, -1)
    // gives -1, front.
    const float d =
        (ut.x * vt.y - ut.y * vt.x) * pt.w - (ut.x * pt.y - ut.y * pt.x) * vt.w - (vt.y * pt.x - vt.x * pt.y) * ut.w;
    return d < 0.0f;
}

bool QvMatrix4f::orthoNormalizeMatrix(QvMatrix4f& /*out*/) const
{
    return true;
}

bool QvMatrix4f::normalizeMatrix(QvMatrix4f& out, QvVector3f& scales) const
{
    QvVector3f axes[3] = {column(m_mat, 0), column(m_mat, 1), column(m_mat, 2)};
    const QvVector3f t = column(m_mat, 3);
    for (int i = 0; i < 3; ++i) {
        scales[i] = axes[i].normalize();
        setColumn(out.m_mat, i, axes[i]);
    }
    setColumn(out.m_mat, 3, t);
    out.m_type = TypeGeneral;
    return true;
}

void QvMatrix4f::getTMSDecomp(QvVector3f& t, QvMatrix4f& m, QvVector3f& s) const
{
    const QvVector3f axes[3] = {column(m_mat, 0), column(m_mat, 1), column(m_mat, 2)};
    const float diagonal[3] = {m_mat[0], m_mat[5], m_mat[10]};
    const QvVector3f translation = column(m_mat, 3);
    QvVector3f scales;
    // The sign follows the diagonal, not the determinant: a half turn about Z gives s = (-1, -1,
    // 1) and the identity in m.
    for (int i = 0; i < 3; ++i)
        scales[i] = axes[i].length() * (diagonal[i] < 0.0f ? -1.0f : 1.0f);
    for (int i = 0; i < 3; ++i) {
        setColumn(m.m_mat, i, axes[i] / scales[i]);
        m.m_mat[4 * i + 3] = 0.0f;
    }
    setColumn(m.m_mat, 3, QvVector3f::m_zero);
    m.m_mat[15] = 1.0f;
    t = translation;
    s = scales;
}

bool QvMatrix4f::getRSDecomp(QvMatrix4f& r, QvVector3f& s) const
{
    QvVector3f x = column(m_mat, 0), y = column(m_mat, 1), z = column(m_mat, 2);
    const QvVector3f t = column(m_mat, 3);
    s = QvVector3f(x.length(), y.length(), z.length());
    x /= s.x;
    y /= s.y;
    z /= s.z;
    // Every dot product within 1e-5, so that a zero column (NaN axes) fails too.
    const bool orthogonal = std::fabs(y.dot(z)) <= 1e-5 && std::fabs(x.dot(z)) <= 1e-5 && std::fabs(x.dot(y)) <= 1e-5;
    if (!orthogonal) {
        // X keeps its direction, Y is corrected against it and Z is rebuilt from both, so the
        // frame comes out right-handed. s keeps the lengths measured above.
        y.makeOrthogonalTo(x);
        y.normalize();
        QvVector3f::cross(z, x, y);
        z.normalize();
    }
    r.setRotationFromXYZToAxis(x, y, z, t);
    return orthogonal;
}

bool QvMatrix4f::getTRSDecomp(QvVector3f& t, QvMatrix4f& r, QvVector3f& s) const
{
    if (!getRSDecomp(r, s))
        return false;
    // getRSDecomp has put the translation into r. On the early return above, r and s have already
    // been written.
    t = column(r.m_mat, 3);
    setColumn(r.m_mat, 3, QvVector3f::m_zero);
    r.m_type = TypeGeneral;
    return true;
}

void QvMatrix4f::getTransform(QvVector3f& t, QvMatrix4f& r, QvVector3f& s, QvMatrix4f& so, const QvVector3f* c) const
{
    QvMatrix4f proj;
    QvMatrix4f matrix = *this;
    if (c != nullptr) {
        // Expresses the transform relative to c: a scale by 2 about c.x = 1 has x translation -1,
        // which becomes 2 - 1 - 1 = 0.
        matrix.multLeftBy(translation(-*c));
        matrix.multRightBy(translation(*c));
    }
    r.m_type = TypeGeneral;
    so.m_type = TypeGeneral;
    proj.m_type = TypeGeneral;
    // Loaded from s because factor leaves the scales unwritten for a determinant below 1e-12,
    // while s is assigned from them in either case.
    float scales[3] = {s.x, s.y, s.z};
    float tr[3];
    QvMatrixCode::factor(so.m_mat, scales, r.m_mat, tr, proj.m_mat, matrix.m_mat);
    s = QvVector3f(scales[0], scales[1], scales[2]);
    t = QvVector3f(tr[0], tr[1], tr[2]);
}
