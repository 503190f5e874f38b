// QvMatrixCode_Rotation_Impl: Euler angles, quaternions and axis-angle, written once over the
// element type T of a kernel family.
//
// Only QvMatrixCode_Rotation.cpp includes this header. Conventions are those stated in
// QvMatrixCode.h: quaternions w, x, y, z; Euler angles for Rz(e2) . Ry(e1) . Rx(e0).
#pragma once

#include <algorithm>
#include <cmath>

#include "QvMatrixCode_Impl.h"

namespace QvMatrixCodeImpl {

inline constexpr double kPi = 3.141592653589793;

inline double clampUnit(double v)
{
    return std::min(std::max(v, -1.0), 1.0);
}

// Writes the translation and the bottom row of a pure 3x3 transform: 0 and 0, 0, 0, 1.
template <class T>
void clearAffineRest(T* m)
{
    m[3] = m[7] = m[11] = T(0);
    m[12] = m[13] = m[14] = T(0);
    m[15] = T(1);
}

// --- Euler angles ---------------------------------------------------------------------------

template <class T>
int eulerToMatrix(T* m, const T* e)
{
    const double ca = std::cos(double(e[0])), sa = std::sin(double(e[0]));
    const double cb = std::cos(double(e[1])), sb = std::sin(double(e[1]));
    const double cg = std::cos(double(e[2])), sg = std::sin(double(e[2]));
    m[0] = T(cb * cg);
    m[1] = T(cb * sg);
    m[2] = T(-sb);
    m[4] = T(sa * sb * cg - ca * sg);
    m[5] = T(sa * sb * sg + ca * cg);
    m[6] = T(cb * sa);
    m[8] = T(ca * sb * cg + sa * sg);
    m[9] = T(ca * sb * sg - sa * cg);
    m[10] = T(ca * cb);
    clearAffineRest(m);
    return 0;
}

template <class T>
void eulerToQuaternion(T* q, const T* e)
{
    const double ca = std::cos(double(e[0]) * 0.5), sa = std::sin(double(e[0]) * 0.5);
    const double cb = std::cos(double(e[1]) * 0.5), sb = std::sin(double(e[1]) * 0.5);
    const double cg = std::cos(double(e[2]) * 0.5), sg = std::sin(double(e[2]) * 0.5);
    q[0] = T(cg * ca * cb + sg * sa * sb);
    q[1] = T(cg * cb * sa - sg * ca * sb);
    q[2] = T(ca * sb * cg + cb * sa * sg);
    q[3] = T(sg * ca * cb - sa * sb * cg);
}

// The summed absolute difference between elements 0, 4, 8, 5, 9, 10 of m and of the rotation
// of the angles e.
template <class T>
double eulerError(const T* m, const T* e)
{
    T c[16];
    eulerToMatrix(c, e);
    double err = 0.0;
    for (int k : {0, 4, 8, 5, 9, 10})
        err += std::fabs(double(m[k]) - double(c[k]));
    return err;
}

template <class T>
double squaredNorm3(const T* e)
{
    return double(e[0]) * double(e[0]) + double(e[1]) * double(e[1]) + double(e[2]) * double(e[2]);
}

template <class T>
int matrixToEuler(T* e, const T* m)
{
    const double beta0 = -std::asin(clampUnit(m[2]));
    const double beta1 = kPi - beta0;
    const double c = std::cos(beta0);

    if (c == 0.0) {
        // Gimbal lock: only e0 + e2 (or e0 - e2) is determined; e2 is set to 0. In the float
        // family pi/2 is stored as a float and a is tested as stored.
        e[2] = T(0);
        if (double(m[4]) * double(m[9]) < -1e-6 && double(m[5]) * double(m[8]) > 1e-6) {
            e[1] = T(kPi / 2);
            const T a = T(std::asin(clampUnit(m[4])));
            e[0] = std::fabs(std::cos(double(a)) - double(m[8])) < 0.001 ? a : T(kPi - double(a));
        } else {
            e[1] = T(-kPi / 2);
            const T a = T(-std::asin(clampUnit(m[4])));
            e[0] = std::fabs(-std::cos(double(a)) - double(m[8])) < 0.001 ? a : T(kPi - std::asin(clampUnit(m[4])));
        }
        return 0;
    }

    const double alphaA = std::asin(clampUnit(double(m[6]) / c));
    const double alphaB = std::asin(clampUnit(double(m[6]) / -c));
    const double gammaA = std::asin(clampUnit(double(m[1]) / c));
    const double gammaB = std::asin(clampUnit(double(m[1]) / -c));
    const double candidates[8][3] = {
        {alphaA, beta0, gammaA},       {kPi - alphaA, beta0, gammaA},
        {alphaA, beta0, kPi - gammaA}, {kPi - alphaA, beta0, kPi - gammaA},
        {alphaB, beta1, gammaB},       {kPi - alphaB, beta1, gammaB},
        {alphaB, beta1, kPi - gammaB}, {kPi - alphaB, beta1, kPi - gammaB},
    };

    // The first candidate is always taken. A later one must come close to the best error so
    // far (within half as much again) and then either have smaller angles or replace a best
    // that does not reproduce the matrix well.
    double best = 100.0;
    for (const auto& candidate : candidates) {
        const T angles[3] = {T(candidate[0]), T(candidate[1]), T(candidate[2])};
        const double err = eulerError(m, angles);
        const bool take =
            best == 100.0 || (err < 1.5 * best + 1e-21 && (squaredNorm3(e) > squaredNorm3(angles) || best > 0.001));
        if (take) {
            e[0] = angles[0];
            e[1] = angles[1];
            e[2] = angles[2];
            best = err;
        }
    }
    return best <= 0.01 ? 0 : -1;
}

// --- Quaternions and matrices ---------------------------------------------------------------

template <class T>
void quaternionToMatrix(T* m, const T* q)
{
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = T(2.0 * (w * w + x * x) - 1.0);
    m[1] = T(2.0 * (w * z + x * y));
    m[2] = T(2.0 * (x * z - w * y));
    m[4] = T(2.0 * (x * y - w * z));
    m[5] = T(2.0 * (w * w + y * y) - 1.0);
    m[6] = T(2.0 * (w * x + y * z));
    m[8] = T(2.0 * (w * y + x * z));
    m[9] = T(2.0 * (y * z - w * x));
    m[10] = T(2.0 * (w * w + z * z) - 1.0);
    clearAffineRest(m);
}

// sqrt(2) times the unit quaternion. While w is the largest component (2 w^2 = (trace + 1) / 2
// the largest of the four squares) w comes from the trace and the vector part from the
// differences of opposite off-diagonal elements, divided by w. Near a half turn w tends to 0
// and those quotients are rounding noise, so the largest of x, y, z is taken from the
// diagonal instead and the others from sums and differences divided by it; the sign is then
// chosen to keep w >= 0, as in the trace branch. At trace + 1 <= 0 (an exact half turn, or
// rounding just past one) w is 0.
template <class T>
int RotMatrixToQuaternion(T* q, const T* m)
{
    const T trace = m[0] + m[5] + m[10];
    const double m0 = m[0], m5 = m[5], m10 = m[10];
    const double ww = (double(trace) + 1.0) * 0.5;
    const double xx = (1.0 + m0 - m5 - m10) * 0.5;
    const double yy = (1.0 - m0 + m5 - m10) * 0.5;
    const double zz = (1.0 - m0 - m5 + m10) * 0.5;

    if (ww >= xx && ww >= yy && ww >= zz) {
        const double s = std::sqrt(ww);
        q[0] = T(s);
        if (s != 0.0) {
            const double k = 0.5 / s;
            q[1] = T((double(m[6]) - double(m[9])) * k);
            q[2] = T((double(m[8]) - double(m[2])) * k);
            q[3] = T((double(m[1]) - double(m[4])) * k);
        }
        return 0;
    }

    double w, x, y, z;
    if (xx >= yy && xx >= zz) {
        x = std::sqrt(xx);
        const double k = 0.5 / x;
        w = (double(m[6]) - double(m[9])) * k;
        y = (double(m[1]) + double(m[4])) * k;
        z = (double(m[8]) + double(m[2])) * k;
    } else if (yy >= zz) {
        y = std::sqrt(yy);
        const double k = 0.5 / y;
        w = (double(m[8]) - double(m[2])) * k;
        x = (double(m[1]) + double(m[4])) * k;
        z = (double(m[6]) + double(m[9])) * k;
    } else {
        z = std::sqrt(zz);
        const double k = 0.5 / z;
        w = (double(m[1]) - double(m[4])) * k;
        x = (double(m[8]) + double(m[2])) * k;
        y = (double(m[6]) + double(m[9])) * k;
    }
    if (!(ww > 0.0))
        w = 0.0;
    if (w < 0.0) {
        w = -w;
        x = -x;
        y = -y;
        z = -z;
    }
    q[0] = T(w);
    q[1] = T(x);
    q[2] = T(y);
    q[3] = T(z);
    return 0;
}

// --- Axis and angle -------------------------------------------------------------------------

// q = (cos h, k axis) with h = angle / 2 and k = sin h / len.
template <class T>
void axisAngleToQuaternion(T* q, const T* axis, T angle, double len)
{
    const double h = double(angle) * 0.5;
    const double k = std::sin(h) / len;
    q[0] = T(std::cos(h));
    q[1] = T(k * double(axis[0]));
    q[2] = T(k * double(axis[1]));
    q[3] = T(k * double(axis[2]));
}

template <class T>
void axisToQuaternion(T* q, const T* axis, T angle)
{
    axisAngleToQuaternion(q, axis, angle, 1.0);
}

template <class T>
void axisToQuaternionU(T* q, const T* axis, T angle)
{
    const T len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (len < T(1e-7)) {
        q[0] = T(1);
        q[1] = q[2] = q[3] = T(0);
        return;
    }
    axisAngleToQuaternion(q, axis, angle, double(len));
}

template <class T>
void quaternionToAxis(T* axis, T& angle, const T* q)
{
    const double x = q[1], y = q[2], z = q[3];
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len == 0.0) {
        angle = T(0);
        axis[0] = axis[1] = axis[2] = T(0);
        return;
    }
    angle = T(2.0 * std::acos(double(q[0])));
    const double inv = 1.0 / len;
    axis[0] = T(x * inv);
    axis[1] = T(y * inv);
    axis[2] = T(z * inv);
}

// --- Rotation matrices from axis and angle --------------------------------------------------

template <class T>
void setRotate(T* m, const T* axis, T angle)
{
    T q[4];
    axisToQuaternionU(q, axis, angle);
    quaternionToMatrix(m, q);
}

template <class T>
void multLeftByRotate(T* out, const T* m, const T* axis, T angle)
{
    T r[16];
    setRotate(r, axis, angle);
    multAffineMatrices(out, r, m);
}

template <class T>
void multRightByRotate(T* out, const T* m, const T* axis, T angle)
{
    T r[16];
    setRotate(r, axis, angle);
    multAffineMatrices(out, m, r);
}

template <class T>
int quaternionToEuler(T* e, const T* q)
{
    T m[16];
    quaternionToMatrix(m, q);
    return matrixToEuler(e, m);
}

// --- Quaternion algebra, in T ---------------------------------------------------------------

template <class T>
void addQuaternions(T* out, const T* a, const T* b)
{
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] + b[i];
}

template <class T>
void subQuaternions(T* out, const T* a, const T* b)
{
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] - b[i];
}

template <class T>
void multQuaternions(T* out, const T* a, const T* b)
{
    const T aw = a[0], ax = a[1], ay = a[2], az = a[3];
    const T bw = b[0], bx = b[1], by = b[2], bz = b[3];
    out[0] = aw * bw - ax * bx - ay * by - az * bz;
    out[1] = aw * bx + ax * bw + ay * bz - az * by;
    out[2] = aw * by + ay * bw + az * bx - ax * bz;
    out[3] = aw * bz + az * bw + ax * by - ay * bx;
}

template <class T>
void conjugateQuaternion(T* out, const T* q)
{
    out[0] = q[0];
    out[1] = -q[1];
    out[2] = -q[2];
    out[3] = -q[3];
}

template <class T>
void divQuaternionsU(T* out, const T* a, const T* b)
{
    T conj[4];
    conjugateQuaternion(conj, b);
    multQuaternions(out, a, conj);
}

template <class T>
void inverseQuaternion(T* out, const T* q)
{
    const T n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (n == T(0)) {
        out[0] = out[1] = out[2] = out[3] = T(0);
        return;
    }
    const T inv = T(1) / n;
    out[0] = q[0] * inv;
    out[1] = -q[1] * inv;
    out[2] = -q[2] * inv;
    out[3] = -q[3] * inv;
}

template <class T>
T dot4(const T* a, const T* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// out = k v + 2 (u . v) u + 2 w (u x v) with u the vector part and k = w^2 - |u|^2.
template <class T>
void applyQuatOn(T* out, const T* q, const T* v)
{
    const T w = q[0], ux = q[1], uy = q[2], uz = q[3];
    const T vx = v[0], vy = v[1], vz = v[2];
    const T k = w * w - (ux * ux + uy * uy + uz * uz);
    const T d2 = T(2) * (ux * vx + uy * vy + uz * vz);
    const T w2 = T(2) * w;
    const T cx = uy * vz - uz * vy;
    const T cy = uz * vx - ux * vz;
    const T cz = ux * vy - uy * vx;
    out[0] = k * vx + d2 * ux + w2 * cx;
    out[1] = k * vy + d2 * uy + w2 * cy;
    out[2] = k * vz + d2 * uz + w2 * cz;
}

// --- Interpolation, in double ---------------------------------------------------------------

// out = wa a + wb b on all four components.
template <class T>
void weightedSum4(T* out, const T* a, double wa, const T* b, double wb)
{
    for (int i = 0; i < 4; ++i)
        out[i] = T(wa * double(a[i]) + wb * double(b[i]));
}

template <class T>
void quaternionLERP(T* out, const T* a, const T* b, T t)
{
    const T d = dot4(a, b);
    const double u = t;
    weightedSum4(out, a, 1.0 - u, b, d >= T(0) ? u : -u);
}

// The dot product of two unit quaternions can round to just above 1 (a . a for a unit a, for
// one); acos is then taken of 1, so that a = b gives theta = 0 rather than NaN.
template <class T>
void quaternionSLERP(T* out, const T* a, const T* b, T t)
{
    const T d = dot4(a, b);
    const double u = t;
    const bool same = d >= T(0);
    const double theta = std::acos(std::min(same ? double(d) : -double(d), 1.0));
    const double wb = std::sin(u * theta);
    weightedSum4(out, a, std::sin((1.0 - u) * theta), b, same ? wb : -wb);
}

} // namespace QvMatrixCodeImpl
