#include "uimageeffects.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

namespace pelvaro::ImageEffects {

namespace {

// The cores this process may run on.
int Cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs job(0) .. job(count - 1) at once, job(0) on this thread; a thread that
// cannot be had leaves its job to this one.
template <class F>
void RunAll(int count, const F &job)
{
    std::vector<std::thread> workers;
    std::vector<int> left;
    for (int i = 1; i < count; ++i) {
        try {
            workers.emplace_back(job, i);
        } catch (const std::system_error &) {
            left.push_back(i);
        }
    }
    job(0);
    for (int i : left)
        job(i);
    for (std::thread &t : workers)
        t.join();
}

// Weights of the blur in 1/32768, adding up to exactly 32768.
constexpr int kWeightBits = 15;
// Rows after the first pass hold 128 times the value: two of them still add
// up within 16 bits.
constexpr int kMidBits = 7;

// sum[i] = weight * values[i], and sum[i] += weight * (a[i] + b[i]) for the
// two values the same distance either side (the kernel is symmetric): the
// inner loops of both passes, built for the wider vector units too where the
// processor has them.
__attribute__((target_clones("avx2", "default"))) void Multiply(std::uint32_t *sum, const std::uint16_t *values,
                                                                 std::uint16_t weight, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sum[i] = std::uint32_t(weight) * values[i];
}

__attribute__((target_clones("avx2", "default"))) void MultiplyAddPair(std::uint32_t *sum, const std::uint16_t *a,
                                                                        const std::uint16_t *b, std::uint16_t weight,
                                                                        size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sum[i] += std::uint32_t(weight) * std::uint16_t(a[i] + b[i]);
}

std::vector<std::uint16_t> Weights(double sigma, int reach)
{
    std::vector<double> exact(static_cast<size_t>(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += exact[static_cast<size_t>(i + reach)] = std::exp(-double(i) * i / (2 * sigma * sigma));
    std::vector<std::uint16_t> w(exact.size());
    std::int64_t total = 0;
    for (size_t i = 0; i < exact.size(); ++i)
        total += w[i] = static_cast<std::uint16_t>(std::lround(exact[i] / sum * (1 << kWeightBits)));
    w[static_cast<size_t>(reach)] = static_cast<std::uint16_t>(w[static_cast<size_t>(reach)] + (1 << kWeightBits) - total);
    return w;
}

// One band of output rows [first, last) of the blur. Rows of other bands the
// band needs are filtered across (first pass) before any band writes
// (Prepare); then the band slides a window of 2 reach + 1 filtered rows down
// its own rows (Run), reading each of its rows before it writes it.
class BlurBand
{
public:
    BlurBand(int width, int height, int reach, const std::vector<std::uint16_t> &weights, int first, int last)
        : m_width(width), m_height(height), m_reach(reach), m_weights(weights), m_first(first), m_last(last),
          m_values(static_cast<size_t>(width) * 3)
    {
    }

    void Prepare(const TRowReader &read)
    {
        std::vector<unsigned char> row(m_values);
        m_padded.assign(m_values + 6 * static_cast<size_t>(m_reach), 0);
        for (int y = std::max(0, m_first - m_reach); y < m_first; ++y)
            Keep(y, read, row);
        for (int y = m_last; y < std::min(m_height, m_last + m_reach); ++y)
            Keep(y, read, row);
    }

    void Run(const TRowReader &read, const TRowWriter &write)
    {
        const size_t span = static_cast<size_t>(2 * m_reach + 1);
        std::vector<std::uint16_t> window(span * m_values);
        std::vector<std::uint32_t> sum(m_values);
        std::vector<unsigned char> row(m_values);
        const auto slot = [&](int j) {
            return window.data() + static_cast<size_t>((j + m_reach) % int(span)) * m_values;
        };
        const auto fill = [&](int j) {
            const int y = std::clamp(j, 0, m_height - 1);
            std::uint16_t *to = slot(j);
            if (y < m_first || y >= m_last) {
                const std::uint16_t *kept = m_kept.data() + static_cast<size_t>(KeptIndex(y)) * m_values;
                std::copy(kept, kept + m_values, to);
                return;
            }
            read(y, row.data());
            Across(row.data(), to);
        };
        for (int j = m_first - m_reach; j <= m_first + m_reach; ++j)
            fill(j);
        const std::uint16_t *w = m_weights.data();
        const size_t n = m_values;
        for (int y = m_first; y < m_last; ++y) {
            if (y > m_first)
                fill(y + m_reach);
            std::uint32_t *s = sum.data();
            Multiply(s, slot(y), w[m_reach], n);
            for (int k = 1; k <= m_reach; ++k)
                MultiplyAddPair(s, slot(y - k), slot(y + k), w[m_reach + k], n);
            constexpr int shift = kWeightBits + kMidBits;
            for (size_t i = 0; i < n; ++i)
                row[i] = static_cast<unsigned char>((s[i] + (1u << (shift - 1))) >> shift);
            write(y, row.data());
        }
    }

private:
    // Rows kept from other bands: above first, then below last.
    int KeptIndex(int y) const
    {
        const int above = m_first - std::max(0, m_first - m_reach);
        return y < m_first ? y - std::max(0, m_first - m_reach) : above + (y - m_last);
    }

    void Keep(int y, const TRowReader &read, std::vector<unsigned char> &row)
    {
        const size_t at = m_kept.size();
        m_kept.resize(at + m_values);
        read(y, row.data());
        Across(row.data(), m_kept.data() + at);
    }

    // First pass: the row filtered across, 256 times the value.
    void Across(const unsigned char *row, std::uint16_t *to)
    {
        const size_t n = m_values;
        const size_t edge = 3 * static_cast<size_t>(m_reach);
        std::uint16_t *p = m_padded.data();
        for (size_t i = 0; i < edge; i += 3) {
            p[i] = row[0];
            p[i + 1] = row[1];
            p[i + 2] = row[2];
            p[edge + n + i] = row[n - 3];
            p[edge + n + i + 1] = row[n - 2];
            p[edge + n + i + 2] = row[n - 1];
        }
        for (size_t i = 0; i < n; ++i)
            p[edge + i] = row[i];
        m_sum.resize(n);
        std::uint32_t *s = m_sum.data();
        const std::uint16_t *centre = p + edge;
        Multiply(s, centre, m_weights[static_cast<size_t>(m_reach)], n);
        for (int k = 1; k <= m_reach; ++k)
            MultiplyAddPair(s, centre - 3 * static_cast<size_t>(k), centre + 3 * static_cast<size_t>(k),
                            m_weights[static_cast<size_t>(m_reach + k)], n);
        constexpr int shift = kWeightBits - kMidBits;
        for (size_t i = 0; i < n; ++i)
            to[i] = static_cast<std::uint16_t>((s[i] + (1u << (shift - 1))) >> shift);
    }

    int m_width;
    int m_height;
    int m_reach;
    const std::vector<std::uint16_t> &m_weights;
    int m_first;
    int m_last;
    size_t m_values;
    std::vector<std::uint16_t> m_kept;
    std::vector<std::uint16_t> m_padded;
    std::vector<std::uint32_t> m_sum;
};

} // namespace

int GaussianReach(double sigma)
{
    return sigma > 0 ? std::max(1, static_cast<int>(std::ceil(4 * sigma))) : 0;
}

void GaussianBlurRows(int width, int height, double sigma, const TRowReader &read, const TRowWriter &write)
{
    if (!(sigma > 0) || width <= 0 || height <= 0)
        return;
    // A reach past the picture's size sees the border pixels repeated.
    const int reach = std::min(GaussianReach(sigma), std::max(width, height) + 1);
    const std::vector<std::uint16_t> weights = Weights(sigma, reach);
    // Bands of at least a few windows' height: a band's first pass repeats
    // 2 reach rows of its neighbours.
    const int minRows = std::max(64, 8 * reach);
    const int bands = std::clamp(height / minRows, 1, Cores());
    std::vector<BlurBand> parts;
    parts.reserve(static_cast<size_t>(bands));
    for (int i = 0; i < bands; ++i)
        parts.emplace_back(width, height, reach, weights, int(std::int64_t(height) * i / bands),
                           int(std::int64_t(height) * (i + 1) / bands));
    RunAll(bands, [&](int i) { parts[static_cast<size_t>(i)].Prepare(read); });
    RunAll(bands, [&](int i) { parts[static_cast<size_t>(i)].Run(read, write); });
}

void GaussianBlur(QImage &bitmap, double sigma)
{
    if (bitmap.format() != QImage::Format_RGB888)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
    if (bitmap.isNull())
        return;
    uchar *const bits = bitmap.bits();
    const qsizetype stride = bitmap.bytesPerLine();
    const size_t bytes = static_cast<size_t>(bitmap.width()) * 3;
    GaussianBlurRows(
        bitmap.width(), bitmap.height(), sigma,
        [&](int y, unsigned char *rgb) { std::copy(bits + y * stride, bits + y * stride + bytes, rgb); },
        [&](int y, const unsigned char *rgb) { std::copy(rgb, rgb + bytes, bits + y * stride); });
}

void InBands(int width, int height, const std::function<void(int from, int to)> &rows)
{
    if (width <= 0 || height <= 0)
        return;
    constexpr std::int64_t kMinPixelsPerBand = 256 * 1024;
    const std::int64_t most = std::max<std::int64_t>(1, std::int64_t(width) * height / kMinPixelsPerBand);
    const int threads = int(std::min<std::int64_t>(most, Cores()));
    // A few bands a thread, taken in turn: a thread the system holds back
    // (other work on its core) leaves its bands to the others.
    const int bands = int(std::min<std::int64_t>({most, std::int64_t(4) * threads, height}));
    std::atomic<int> next{0};
    RunAll(threads, [&](int) {
        for (int i = next++; i < bands; i = next++)
            rows(int(std::int64_t(height) * i / bands), int(std::int64_t(height) * (i + 1) / bands));
    });
}

} // namespace pelvaro::ImageEffects
