#include "core/analyze/HeadPitch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velmaro::analyze {
namespace {

constexpr double Degrees = 180 / std::numbers::pi;

// The canonical face the landmark network's mesh is built on (its face geometry
// model), y and z turned into the mesh's axes.
constexpr std::array<HeadPitch::TemplatePoint, 31> Rigid = {{
    {4, 0.000000, 0.463170, -7.586580},     {5, 0.000000, -0.365669, -7.242870},
    {6, 0.000000, -2.473255, -5.788627},    {8, 0.000000, -4.019042, -5.284764},
    {9, 0.000000, -4.885979, -5.385258},    {69, -3.063932, -6.566144, -4.529981},
    {104, -4.538641, -6.319907, -3.683424}, {108, -1.619500, -6.599217, -4.921106},
    {117, -5.258659, -0.945811, -2.974312}, {119, -3.300681, -0.861641, -3.872784},
    {121, -1.820731, -1.467954, -4.224124}, {129, -1.785794, 0.978284, -4.850470},
    {143, -6.407571, -2.236021, -1.560843}, {147, -6.234883, 1.944430, -1.663542},
    {151, 0.000000, -6.545390, -5.027311},  {168, 0.000000, -3.271027, -5.236015},
    {195, 0.000000, -1.059413, -6.774605},  {197, 0.000000, -1.728369, -6.316750},
    {198, -1.246815, -0.230297, -5.681036}, {205, -3.832928, 1.537326, -4.137731},
    {299, 3.063932, -6.566144, -4.529981},  {333, 4.538641, -6.319907, -3.683424},
    {337, 1.619500, -6.599217, -4.921106},  {346, 5.258659, -0.945811, -2.974312},
    {348, 3.300681, -0.861641, -3.872784},  {350, 1.820731, -1.467954, -4.224124},
    {358, 1.785794, 0.978284, -4.850470},   {372, 6.407571, -2.236021, -1.560843},
    {376, 6.234883, 1.944430, -1.663542},   {420, 1.246815, -0.230297, -5.681036},
    {425, 3.832928, 1.537326, -4.137731},
}};

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Matrix4 = std::array<std::array<double, 4>, 4>;

// Sums over the template points of template coordinate i times mesh coordinate j,
// both taken from their centroids.
Matrix3 CrossSums(const Landmarks& mesh) {
    std::array<double, 3> t{}, m{};
    for (const HeadPitch::TemplatePoint& p : Rigid) {
        t = {t[0] + p.X, t[1] + p.Y, t[2] + p.Z};
        m = {m[0] + mesh.X[p.Index], m[1] + mesh.Y[p.Index], m[2] + mesh.Z[p.Index]};
    }
    const auto n = static_cast<double>(Rigid.size());
    Matrix3 s{};
    for (const HeadPitch::TemplatePoint& p : Rigid) {
        const std::array<double, 3> a = {p.X - t[0] / n, p.Y - t[1] / n, p.Z - t[2] / n};
        const std::array<double, 3> b = {mesh.X[p.Index] - m[0] / n, mesh.Y[p.Index] - m[1] / n,
                                         mesh.Z[p.Index] - m[2] / n};
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = 0; j < 3; ++j)
                s[i][j] += a[i] * b[j];
        }
    }
    return s;
}

// The eigenvector of the largest eigenvalue of a symmetric matrix, by cyclic Jacobi turns.
std::array<double, 4> LeadingEigenvector(Matrix4 a) {
    Matrix4 v{};
    for (size_t i = 0; i < 4; ++i)
        v[i][i] = 1;
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0, diagonal = 0;
        for (size_t p = 0; p < 4; ++p) {
            diagonal += a[p][p] * a[p][p];
            for (size_t q = p + 1; q < 4; ++q)
                off += a[p][q] * a[p][q];
        }
        if (off <= 1e-24 * diagonal) break;
        for (size_t p = 0; p < 4; ++p) {
            for (size_t q = p + 1; q < 4; ++q) {
                if (a[p][q] == 0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (size_t k = 0; k < 4; ++k) {
                    const double kp = a[k][p], kq = a[k][q];
                    a[k][p] = c * kp - s * kq;
                    a[k][q] = s * kp + c * kq;
                }
                for (size_t k = 0; k < 4; ++k) {
                    const double pk = a[p][k], qk = a[q][k];
                    a[p][k] = c * pk - s * qk;
                    a[q][k] = s * pk + c * qk;
                    const double vp = v[k][p], vq = v[k][q];
                    v[k][p] = c * vp - s * vq;
                    v[k][q] = s * vp + c * vq;
                }
            }
        }
    }
    size_t best = 0;
    for (size_t i = 1; i < 4; ++i) {
        if (a[i][i] > a[best][best]) best = i;
    }
    return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

}  // namespace

std::span<const HeadPitch::TemplatePoint> HeadPitch::Template() {
    return Rigid;
}

double HeadPitch::AlongSight(const Landmarks& levelled) {
    // The turn as a unit quaternion (w, x, y, z): the leading eigenvector of Horn's
    // matrix of the cross sums.
    const Matrix3 s = CrossSums(levelled);
    const double xx = s[0][0], xy = s[0][1], xz = s[0][2], yx = s[1][0], yy = s[1][1], yz = s[1][2];
    const double zx = s[2][0], zy = s[2][1], zz = s[2][2];
    const auto [w, x, y, z] = LeadingEigenvector({{{xx + yy + zz, yz - zy, zx - xz, xy - yx},
                                                   {yz - zy, xx - yy - zz, xy + yx, zx + xz},
                                                   {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
                                                   {xy - yx, zx + xz, yz + zy, -xx - yy + zz}}});
    // How far the turn tips the face's forward direction (towards the camera, -z)
    // downwards; a turn aside about the vertical axis leaves it as it is.
    return std::asin(std::clamp(2 * (w * x - y * z), -1.0, 1.0)) * Degrees;
}

double HeadPitch::SightRise(double eyeY, int32_t width, int32_t height) {
    const double focal = AssumedFocal35mm / 43.27 * std::hypot(width, height);
    return std::atan((height * 0.5 - eyeY) / focal) * Degrees;
}

}  // namespace velmaro::analyze
