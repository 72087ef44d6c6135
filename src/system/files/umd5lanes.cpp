/*
 * Computes the MD5 of eight independent byte streams, one set of state words a lane. Add completes
 * a lane's leftover block by itself, hands the whole blocks straight from the caller's memory to
 * Blocks, and keeps the rest as the lane's tail. Blocks runs the AVX-512, AVX2 or scalar code that
 * m_way selects; the three share one state layout and give the same results. Final pads a copy of
 * the tail, hashes it with the scalar code and starts the lane afresh. The vector functions may
 * run only where the processor checks have passed.
 */
#include "umd5lanes.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <utility>

namespace pelvaro {

namespace {

constexpr std::uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The rotation of each step, four a round.
constexpr int kMd5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::uint32_t kMd5Start[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// The message word each step takes.
constexpr int md5Word(int step)
{
    // Step 17 takes word (5 * 17 + 1) % 16 = 6, step 33 word (3 * 33 + 5) % 16 = 8 and step 50
    // word 350 % 16 = 14.
    return step < 16 ? step : step < 32 ? (5 * step + 1) % 16 : step < 48 ? (3 * step + 5) % 16 : (7 * step) % 16;
}

// s must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined. The rotations
// in the table run from 4 to 23.
inline std::uint32_t md5Rotl(std::uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

std::uint32_t md5LoadLittle(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// One block of one stream.
void md5Block(std::uint32_t state[4], const unsigned char *block)
{
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = md5LoadLittle(block + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        // A bit select: where a bit of b is set the result takes c's bit, elsewhere d's. The next
        // round does the same with d choosing between b and c.
        if (i < 16)
            f = d ^ (b & (c ^ d));
        else if (i < 32)
            f = c ^ (d & (b ^ c));
        else if (i < 48)
            f = b ^ c ^ d;
        else
            f = c ^ (b | ~d);
        // Computed before the words move along, since it needs the old a and b. Unsigned addition
        // wraps modulo 2^32, as MD5 requires. Step 21 is in round 21 / 16 = 1 at place 21 % 4 = 1,
        // so it rotates by 9.
        const std::uint32_t next = b + md5Rotl(a + f + kMd5Sines[i] + w[md5Word(i)], kMd5Shifts[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Eight lanes of 32-bit words in one 256-bit vector. The side-by-side steps
// are written once in the compiler's vector arithmetic and compiled twice: for
// AVX2, and for AVX-512 on 256-bit registers, where each step's bit function
// is one three-way logic instruction and its rotation one rotate instead of
// two shifts and an or.
typedef std::uint32_t TWords8 __attribute__((vector_size(32)));

// The helpers are compiled for AVX2 and always inlined: into the AVX2
// function as they are, into the AVX-512 one with its instructions.
#define PELVARO_MD5_INLINE __attribute__((target("avx2"), always_inline)) inline

template <int S>
PELVARO_MD5_INLINE TWords8 md5Rotl8(TWords8 x)
{
    return (x << S) | (x >> (32 - S));
}

// Rows r[0..7] (eight words of each lane) turned into columns (one word of
// every lane each).
PELVARO_MD5_INLINE void md5Transpose(__m256i r[8])
{
    // Within each 128-bit half, the 32-bit unpacks interleave two rows and the 64-bit ones then
    // join four: u0 holds word 0 of rows 0 to 3 in its low half and word 4 of the same rows in its
    // high half.
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    // 0x20 joins the low halves of its two operands and 0x31 the high halves, so r[0] becomes word
    // 0 of rows 0 to 7 and r[4] word 4.
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

template <int I>
PELVARO_MD5_INLINE void md5Step8(TWords8 &a, TWords8 &b, TWords8 &c, TWords8 &d, const TWords8 w[16])
{
    TWords8 f;
    if constexpr (I < 16)
        f = d ^ (b & (c ^ d));
    else if constexpr (I < 32)
        f = c ^ (d & (b ^ c));
    else if constexpr (I < 48)
        f = b ^ c ^ d;
    else
        f = c ^ (b | ~d);
    const TWords8 next = b + md5Rotl8<kMd5Shifts[I / 16][I % 4]>(a + f + (w[md5Word(I)] + kMd5Sines[I]));
    a = d;
    d = c;
    c = b;
    b = next;
}

// The fold over the comma operator runs the steps strictly from 0 upwards, which matters because
// each one reads what the one before wrote.
template <int... I>
PELVARO_MD5_INLINE void md5Steps8(TWords8 &a, TWords8 &b, TWords8 &c, TWords8 &d, const TWords8 w[16],
                                  std::integer_sequence<int, I...>)
{
    (md5Step8<I>(a, b, c, d, w), ...);
}

// Blocks of eight streams side by side; a lane with fewer blocks than the
// others keeps its state while they go on.
PELVARO_MD5_INLINE void md5Blocks8(std::uint32_t state[4][TMd5Lanes::kLanes],
                                   const unsigned char *const data[TMd5Lanes::kLanes],
                                   const std::size_t blocks[TMd5Lanes::kLanes])
{
    constexpr int n = TMd5Lanes::kLanes;
    // Takes the place of a block in a lane that has run out, so that nothing past the end of its
    // data is loaded. The mask below drops the result.
    static const unsigned char kIdle[64] = {};
    // With block counts between 2 and 5, the passes k = 0 and 1 need no mask because all lanes
    // still have a block, and k = 2 to 4 take the masked path.
    std::size_t most = 0, fewest = blocks[0];
    for (int lane = 0; lane < n; ++lane) {
        most = std::max(most, blocks[lane]);
        fewest = std::min(fewest, blocks[lane]);
    }
    TWords8 s[4];
    std::memcpy(s, state, sizeof(s));
    for (std::size_t k = 0; k < most; ++k) {
        __m256i rows[16];
        TWords8 active = ~TWords8{};
        if (k < fewest) {
            for (int lane = 0; lane < n; ++lane) {
                const unsigned char *p = data[lane] + 64 * k;
                // A block is loaded as two halves, words 0 to 7 here and 8 to 15 below, from data
                // of any alignment. The processor is little-endian, so the words need no byte
                // swap.
                rows[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
                rows[8 + lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
            }
        } else {
            for (int lane = 0; lane < n; ++lane) {
                const bool has = k < blocks[lane];
                active[lane] = has ? ~0u : 0u;
                const unsigned char *p = has ? data[lane] + 64 * k : kIdle;
                rows[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
                rows[8 + lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
            }
        }
        md5Transpose(rows);
        md5Transpose(rows + 8);
        TWords8 w[16];
        for (int word = 0; word < 16; ++word)
            w[word] = TWords8(rows[word]);
        TWords8 a = s[0], b = s[1], c = s[2], d = s[3];
        md5Steps8(a, b, c, d, w, std::make_integer_sequence<int, 64>());
        const TWords8 done[4] = {a + s[0], b + s[1], c + s[2], d + s[3]};
        // active is all ones in a lane that had a block and zero in one that had none, so a
        // finished lane gets its old state back bit for bit.
        for (int word = 0; word < 4; ++word)
            s[word] = k < fewest ? done[word] : (done[word] & active) | (s[word] & ~active);
    }
    std::memcpy(state, s, sizeof(s));
}

// Does not check for AVX2 itself; running it on a processor without it would be an illegal
// instruction. Has and the constructor keep m_way from leading here then.
__attribute__((target("avx2"))) void md5BlocksAvx2(std::uint32_t state[4][TMd5Lanes::kLanes],
                                                   const unsigned char *const data[TMd5Lanes::kLanes],
                                                   const std::size_t blocks[TMd5Lanes::kLanes])
{
    md5Blocks8(state, data, blocks);
}

__attribute__((target("avx2,avx512f,avx512vl"))) void md5BlocksAvx512(
    std::uint32_t state[4][TMd5Lanes::kLanes], const unsigned char *const data[TMd5Lanes::kLanes],
    const std::size_t blocks[TMd5Lanes::kLanes])
{
    md5Blocks8(state, data, blocks);
}

#undef PELVARO_MD5_INLINE

bool hasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// AVX-512 with its instructions on 256-bit registers (and the system saving
// their state), checked by the compiler's run-time support.
bool hasAvx512Vl()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return hasAvx2() && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    }();
    return has;
}

} // namespace

bool TMd5Lanes::SideBySide()
{
    return hasAvx2();
}

bool TMd5Lanes::Has(TWay way)
{
    switch (way) {
    case TWay::OneAfterAnother:
        return true;
    case TWay::Avx2:
        return hasAvx2();
    case TWay::Avx512:
        return hasAvx512Vl();
    }
    return false;
}

// The widest way the processor has is tried first. The zeros the members begin with are not MD5's
// start state, so each lane still has to be reset.
TMd5Lanes::TMd5Lanes() : m_way(hasAvx512Vl() ? TWay::Avx512 : hasAvx2() ? TWay::Avx2 : TWay::OneAfterAnother)
{
    for (int lane = 0; lane < kLanes; ++lane)
        Reset(lane);
}

bool TMd5Lanes::SetWay(TWay way)
{
    // Keeps m_way on a way this processor can run. The way may change between two calls of Add, in
    // the middle of a stream, since the stored state looks the same to all three.
    if (!Has(way))
        return false;
    m_way = way;
    return true;
}

void TMd5Lanes::Reset(int lane)
{
    for (int word = 0; word < 4; ++word)
        m_state[size_t(word)][size_t(lane)] = kMd5Start[word];
    // With the count at 0 none of the bytes left in m_tail are counted as used, so the tail need
    // not be cleared.
    m_bytes[size_t(lane)] = 0;
}

void TMd5Lanes::Blocks(const unsigned char *const data[kLanes], const std::size_t blocks[kLanes])
{
    bool any = false;
    for (int lane = 0; lane < kLanes; ++lane)
        any = any || blocks[lane] > 0;
    if (!any)
        return;
    std::uint32_t state[4][kLanes];
    std::memcpy(state, m_state.data(), sizeof(state));
    if (m_way == TWay::Avx512) {
        md5BlocksAvx512(state, data, blocks);
    } else if (m_way == TWay::Avx2) {
        md5BlocksAvx2(state, data, blocks);
    } else {
        for (int lane = 0; lane < kLanes; ++lane) {
            std::uint32_t one[4] = {state[0][lane], state[1][lane], state[2][lane], state[3][lane]};
            for (std::size_t k = 0; k < blocks[lane]; ++k)
                md5Block(one, data[lane] + 64 * k);
            for (int word = 0; word < 4; ++word)
                state[word][lane] = one[word];
        }
    }
    std::memcpy(m_state.data(), state, sizeof(state));
}

void TMd5Lanes::Add(const char *const data[kLanes], const std::size_t size[kLanes])
{
    const unsigned char *whole[kLanes];
    std::size_t blocks[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) {
        const auto *p = reinterpret_cast<const unsigned char *>(data[lane]);
        std::size_t left = size[lane];
        // Taken before the count grows, as the count modulo 64 is how much of m_tail is in use.
        // After 10 bytes, an addition of 150 uses 54 to fill the tail block; of the remaining 96,
        // one whole block goes to Blocks and 32 bytes wait in the tail.
        std::size_t filled = std::size_t(m_bytes[size_t(lane)] % 64);
        m_bytes[size_t(lane)] += left;
        // A block begun by an earlier call is completed first, on its own.
        if (filled > 0 && left > 0) {
            const std::size_t take = std::min(left, 64 - filled);
            std::memcpy(m_tail[size_t(lane)].data() + filled, p, take);
            p += take;
            left -= take;
            filled += take;
            // This block comes before the whole blocks in the stream, so it must be hashed before
            // Blocks runs. If the tail is still not full, left is 0 and the copy further down does
            // not overwrite it.
            if (filled == 64) {
                std::uint32_t one[4] = {m_state[0][size_t(lane)], m_state[1][size_t(lane)], m_state[2][size_t(lane)],
                                        m_state[3][size_t(lane)]};
                md5Block(one, m_tail[size_t(lane)].data());
                for (int word = 0; word < 4; ++word)
                    m_state[size_t(word)][size_t(lane)] = one[word];
            }
        }
        whole[lane] = p;
        blocks[lane] = left / 64;
        // What does not fill a block waits for the next bytes (or the end).
        if (left % 64 > 0)
            std::memcpy(m_tail[size_t(lane)].data(), p + 64 * blocks[lane], left % 64);
    }
    Blocks(whole, blocks);
}

QByteArray TMd5Lanes::Final(int lane)
{
    const std::uint64_t bytes = m_bytes[size_t(lane)];
    const std::size_t filled = std::size_t(bytes % 64);
    unsigned char last[128] = {};
    std::memcpy(last, m_tail[size_t(lane)].data(), filled);
    last[filled] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit behind the data: 55 + 1 + 8 = 64 still fills
    // one block, while 56 bytes in the tail need a second.
    const std::size_t length = filled < 56 ? 64 : 128;
    const std::uint64_t bits = bytes * 8;
    for (int i = 0; i < 8; ++i)
        last[length - 8 + size_t(i)] = static_cast<unsigned char>(bits >> (8 * i));
    std::uint32_t one[4] = {m_state[0][size_t(lane)], m_state[1][size_t(lane)], m_state[2][size_t(lane)],
                            m_state[3][size_t(lane)]};
    for (std::size_t at = 0; at < length; at += 64)
        md5Block(one, last + at);
    QByteArray digest(16, '\0');
    for (int word = 0; word < 4; ++word)
        for (int i = 0; i < 4; ++i)
            digest[4 * word + i] = char(static_cast<unsigned char>(one[word] >> (8 * i)));
    Reset(lane);
    return digest;
}

// Resets the lane through Final, so calling both for one stream gives the digest of no bytes the
// second time.
QString TMd5Lanes::FinalHex(int lane)
{
    return QString::fromLatin1(Final(lane).toHex().toUpper());
}

} // namespace pelvaro
