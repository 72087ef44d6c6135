#pragma once

// The MD5 of several byte streams at once. MD5 goes through its 64 steps one
// after another, each waiting for the one before, so a single stream keeps a
// processor mostly waiting; eight streams side by side in one vector register
// (AVX2; with AVX-512's instructions where the processor has them) cost about
// as much time as one. A batch of pictures read together is hashed in a
// fraction of the processor time of one file after another.
//
// Each lane is one stream: bytes are added to every lane at once (a lane may
// get none), and each lane's digest is taken on its own. Without AVX2 the
// lanes are hashed one after another, with the same results.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelvaro {

class TMd5Lanes
{
public:
    static constexpr int kLanes = 8;

    // Whether this processor hashes the lanes side by side.
    static bool SideBySide();

    TMd5Lanes();
    // Starts lane again with no bytes.
    void Reset(int lane);
    // Adds size[i] bytes at data[i] to lane i (a size of 0: nothing for that lane).
    void Add(const char *const data[kLanes], const std::size_t size[kLanes]);
    // The 16 bytes of lane's digest; the lane starts again after it.
    QByteArray Final(int lane);
    // The same as 32 upper-case hex digits.
    QString FinalHex(int lane);

    // How the lanes are hashed: the fastest way this processor has, unless a
    // test asks for another one it has (for comparing the ways).
    enum class TWay { OneAfterAnother, Avx2, Avx512 };
    static bool Has(TWay way);
    TWay Way() const { return m_way; }
    // False (nothing changed) for a way this processor does not have.
    bool SetWay(TWay way);

private:
    void Blocks(const unsigned char *const data[kLanes], const std::size_t blocks[kLanes]);

    // The four state words of every lane, word by word: m_state[word][lane].
    alignas(32) std::array<std::array<std::uint32_t, kLanes>, 4> m_state{};
    std::array<std::uint64_t, kLanes> m_bytes{};            // added so far
    std::array<std::array<unsigned char, 64>, kLanes> m_tail{}; // a block not yet complete
    TWay m_way;
};

} // namespace pelvaro
