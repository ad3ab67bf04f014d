// The eigen-decomposition in steps against ssyev itself, bit for bit: values,
// vectors and status, with the build's updates and the turning shared among any
// number of workers, and both turning bodies.
#include "numeric/stepped_eigen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/parallel.hpp"
#include "numeric/eigen.hpp"

namespace zelk {
namespace {

using Matrix = std::vector<float>;  // column-major, leading dimension lda

// A random symmetric matrix of order n, entries uniform in (-scale, scale).
Matrix randomSymmetric(int n, int lda, float scale, std::mt19937& gen) {
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    Matrix a(static_cast<size_t>(std::max(lda, 1)) * std::max(n, 1), 0.0f);
    for (int c = 0; c < n; ++c)
        for (int r = c; r < n; ++r)
            a[static_cast<size_t>(c) * lda + r] = a[static_cast<size_t>(r) * lda + c] =
                uniform(gen) * scale;
    return a;
}

// The start's kind of matrix: the squared share of disagreement between the votes
// of legislators at random points on random cutting lines (one vote in ten
// flipped), centred on both sides and halved with its sign turned.
Matrix doubleCentredDisagreement(int n, int rollCalls, std::mt19937& gen) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(static_cast<size_t>(n) * 2);
    for (double& v : x) v = uniform(gen);
    std::vector<char> yea(static_cast<size_t>(n) * rollCalls);
    for (int j = 0; j < rollCalls; ++j) {
        const double angle = 3.14159 * uniform(gen), cut = 0.5 * uniform(gen);
        for (int i = 0; i < n; ++i) {
            const bool side = x[2 * i] * std::cos(angle) + x[2 * i + 1] * std::sin(angle) > cut;
            yea[static_cast<size_t>(i) * rollCalls + j] = side != (uniform(gen) > 0.8);
        }
    }
    std::vector<double> d(static_cast<size_t>(n) * n), means(n, 0.0);
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            int differ = 0;
            for (int j = 0; j < rollCalls; ++j)
                differ += yea[static_cast<size_t>(a) * rollCalls + j] !=
                          yea[static_cast<size_t>(b) * rollCalls + j];
            const double share = static_cast<double>(differ) / rollCalls;
            d[static_cast<size_t>(a) * n + b] = share * share;
            means[a] += share * share / n;
        }
    }
    double grand = 0.0;
    for (double m : means) grand += m / n;
    Matrix b(static_cast<size_t>(n) * n);
    for (int a = 0; a < n; ++a)
        for (int c = 0; c < n; ++c)
            b[static_cast<size_t>(c) * n + a] = static_cast<float>(
                -0.5 * (d[static_cast<size_t>(c) * n + a] - means[a] - means[c] + grand));
    return b;
}

// Q diag(values) Q^T for a random orthogonal Q (a product of reflections), in
// double, stored single: the spectrum chosen, up to the rounding of the entries.
Matrix withSpectrum(const std::vector<double>& values, std::mt19937& gen) {
    const int n = static_cast<int>(values.size());
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> q(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) q[static_cast<size_t>(i) * n + i] = 1.0;
    for (int reflection = 0; reflection < 3; ++reflection) {
        std::vector<double> v(n);
        double norm = 0.0;
        for (double& e : v) {
            e = normal(gen);
            norm += e * e;
        }
        for (int c = 0; c < n; ++c) {
            double dot = 0.0;
            for (int r = 0; r < n; ++r) dot += v[r] * q[static_cast<size_t>(c) * n + r];
            for (int r = 0; r < n; ++r)
                q[static_cast<size_t>(c) * n + r] -= 2.0 * dot / norm * v[r];
        }
    }
    Matrix a(static_cast<size_t>(n) * n);
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < n; ++r) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k)
                sum += q[static_cast<size_t>(k) * n + r] * values[k] *
                       q[static_cast<size_t>(k) * n + c];
            a[static_cast<size_t>(c) * n + r] = static_cast<float>(sum);
        }
    }
    for (int c = 0; c < n; ++c)  // exactly symmetric
        for (int r = c + 1; r < n; ++r)
            a[static_cast<size_t>(r) * n + c] = a[static_cast<size_t>(c) * n + r];
    return a;
}

TEST(SteppedEigen, GivesSsyevsBitsOnAnyWorkerCount) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 gen(450950);
    struct Case {
        std::string name;
        int n, lda;
        Matrix a;
    };
    std::vector<Case> cases;
    for (int n : {0, 1, 2, 3, 8, 17, 33, 100, 450})
        cases.push_back({"random " + std::to_string(n), n, n, randomSymmetric(n, n, 1.0f, gen)});
    cases.push_back({"leading dimension above n", 40, 47, randomSymmetric(40, 47, 1.0f, gen)});
    cases.push_back({"start's kind 120", 120, 120, doubleCentredDisagreement(120, 300, gen)});
    cases.push_back({"start's kind 450", 450, 450, doubleCentredDisagreement(450, 200, gen)});
    {
        Matrix d(static_cast<size_t>(60) * 60, 0.0f);  // diagonal, in no order: swaps only
        for (int i = 0; i < 60; ++i) d[static_cast<size_t>(i) * 60 + i] = (i * 37 % 60) - 30.0f;
        cases.push_back({"diagonal", 60, 60, d});
    }
    cases.push_back({"zero", 30, 30, Matrix(900, 0.0f)});
    cases.push_back({"all ones (one value, the rest repeated)", 50, 50, Matrix(2500, 1.0f)});
    {
        std::vector<double> values(80);  // four clusters of twenty, 1e-6 apart within
        for (int k = 0; k < 80; ++k) values[k] = (k / 20) + 1e-6 * (k % 20);
        cases.push_back({"clustered values", 80, 80, withSpectrum(values, gen)});
    }
    {
        Matrix g = randomSymmetric(90, 90, 1.0f, gen);  // graded: 1 down to 1e-12
        for (int c = 0; c < 90; ++c)
            for (int r = 0; r < 90; ++r)
                g[static_cast<size_t>(c) * 90 + r] *= std::pow(10.0f, -6.0f * (r + c) / 89.0f);
        cases.push_back({"graded", 90, 90, g});
    }
    // Small enough for the iteration's own scaling of a block, not for ssyev's.
    cases.push_back({"small (the iteration scales)", 40, 40, randomSymmetric(40, 40, 1e-9f, gen)});
    // ssyev scales these itself: the steps hand over to it.
    cases.push_back({"tiny (ssyev scales)", 40, 40, randomSymmetric(40, 40, 1e-25f, gen)});
    cases.push_back({"huge (ssyev scales)", 40, 40, randomSymmetric(40, 40, 1e25f, gen)});
    {
        Matrix a = randomSymmetric(20, 20, 1.0f, gen);
        a[5 * 20 + 9] = nan;
        cases.push_back({"NaN entry", 20, 20, a});
    }

    SymmetricEigen plain(450);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t size = static_cast<size_t>(std::max(c.lda, 1)) * std::max(c.n, 1);
        Matrix wantW(std::max(c.n, 1), -7.0f), wantZ(size, -7.0f);
        const int wantInfo =
            plain.decompose(c.n, c.a.data(), c.lda, wantW.data(), wantZ.data(), c.lda);
        // Any count of workers; a record too short for one iteration (turned
        // several times before the end); and the built body beside the AVX2 one.
        struct Run {
            unsigned workers;
            size_t room;
            bool wide;
        };
        for (const Run run : {Run{1, 0, true}, Run{2, 0, true}, Run{3, 0, true}, Run{8, 0, true},
                              Run{3, 1, true}, Run{1, 0, false}, Run{3, 0, false}}) {
            SCOPED_TRACE(::testing::Message() << run.workers << " workers, room " << run.room
                                              << (run.wide ? "" : ", built body"));
            SteppedEigen stepped(450, run.workers, run.room);
            stepped.wideVectors = run.wide;
            Matrix w(std::max(c.n, 1), -7.0f), z(size, -7.0f);
            const Matrix before = c.a;
            stepped.reduce(c.n, c.a.data(), c.lda, w.data(), z.data(), c.lda);
            const int info = stepped.finish(run.workers, [&](int parts, auto&& body) {
                EXPECT_LE(parts, static_cast<int>(run.workers));
                forEachItem(parts, run.workers, body);
            });
            const int blocks = stepped.rowBlocks(run.workers);
            EXPECT_LE(blocks, static_cast<int>(run.workers));
            forEachItem(blocks, run.workers, [&](int block, unsigned worker) {
                stepped.turnRows(block, blocks, worker);
            });
            EXPECT_EQ(info, wantInfo);
            EXPECT_EQ(std::memcmp(w.data(), wantW.data(), w.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(z.data(), wantZ.data(), z.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(c.a.data(), before.data(), before.size() * sizeof(float)), 0);
        }
        // The whole on one thread.
        SteppedEigen stepped(450);
        Matrix w(std::max(c.n, 1), -7.0f), z(size, -7.0f);
        EXPECT_EQ(stepped.decompose(c.n, c.a.data(), c.lda, w.data(), z.data(), c.lda), wantInfo);
        EXPECT_EQ(std::memcmp(z.data(), wantZ.data(), z.size() * sizeof(float)), 0);
    }
}

}  // namespace
}  // namespace zelk
