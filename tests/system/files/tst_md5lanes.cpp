// MD5 of several streams at once: every lane gives the MD5 of its own bytes,
// however they were handed over (pieces of any size, lanes left out of a call,
// lanes of very different lengths), side by side or one lane after another.
#include "system/files/umd5lanes.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

namespace tst_md5lanes {

using namespace pelvaro;

namespace {

QByteArray Md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

QByteArray Noise(std::mt19937 &random, int size)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random());
    return bytes;
}

TEST(Md5Lanes, EachLaneIsTheMd5OfItsOwnBytes)
{
    // Lengths around the block (64) and padding (56) edges, and long ones.
    const int lengths[TMd5Lanes::kLanes] = {0, 1, 55, 56, 63, 64, 65, 300000};
    // How the bytes are handed over: whole, in pieces of whole blocks, in odd
    // pieces, and with lanes left out of calls.
    struct Case
    {
        const char *name;
        int piece; // bytes a call gives a lane; 0: all at once
        bool skipSome;
    };
    const Case cases[] = {
        {"all at once", 0, false},
        {"whole blocks", 64 * 37, false},
        {"odd pieces", 1000, false},
        {"one byte less than a block", 63, false},
        {"lanes left out of calls", 777, true},
    };
    const std::pair<TMd5Lanes::TWay, const char *> ways[] = {{TMd5Lanes::TWay::Avx512, " side by side, AVX-512"},
                                                             {TMd5Lanes::TWay::Avx2, " side by side, AVX2"},
                                                             {TMd5Lanes::TWay::OneAfterAnother, " one after another"}};
    for (const auto &[way, wayName] : ways) {
        if (!TMd5Lanes::Has(way)) {
            std::printf("This processor lacks the way%s: not compared\n", wayName);
            continue;
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + wayName);
            std::mt19937 random(7);
            QByteArray bytes[TMd5Lanes::kLanes];
            for (int lane = 0; lane < TMd5Lanes::kLanes; ++lane)
                bytes[lane] = Noise(random, lengths[lane]);
            TMd5Lanes lanes;
            ASSERT_TRUE(lanes.SetWay(way));
            int given[TMd5Lanes::kLanes] = {};
            for (int call = 0;; ++call) {
                const char *data[TMd5Lanes::kLanes] = {};
                std::size_t size[TMd5Lanes::kLanes] = {};
                bool left = false;
                for (int lane = 0; lane < TMd5Lanes::kLanes; ++lane) {
                    const int rest = int(bytes[lane].size()) - given[lane];
                    if (rest == 0 || (c.skipSome && (call + lane) % 3 == 0)) {
                        left = left || rest > 0;
                        continue;
                    }
                    const int take = c.piece == 0 ? rest : std::min(rest, c.piece + lane);
                    data[lane] = bytes[lane].constData() + given[lane];
                    size[lane] = std::size_t(take);
                    given[lane] += take;
                    left = true;
                }
                if (!left)
                    break;
                lanes.Add(data, size);
            }
            for (int lane = 0; lane < TMd5Lanes::kLanes; ++lane)
                EXPECT_EQ(lanes.Final(lane).toHex(), Md5(bytes[lane]).toHex()) << "lane " << lane;
        }
    }
}

// A lane taken (or started again) goes on with new bytes while the others keep
// theirs: a batch hands a lane to its next file.
TEST(Md5Lanes, ALaneStartsAgainWithoutTouchingTheOthers)
{
    std::mt19937 random(11);
    const QByteArray first = Noise(random, 5000);
    const QByteArray second = Noise(random, 70000);
    TMd5Lanes lanes;
    const char *data[TMd5Lanes::kLanes] = {};
    std::size_t size[TMd5Lanes::kLanes] = {};
    for (int lane = 0; lane < TMd5Lanes::kLanes; ++lane) {
        data[lane] = first.constData();
        size[lane] = std::size_t(first.size());
    }
    lanes.Add(data, size);
    EXPECT_EQ(lanes.Final(2).toHex(), Md5(first).toHex());
    lanes.Reset(5);
    std::fill(std::begin(size), std::end(size), 0);
    data[2] = data[5] = second.constData();
    size[2] = size[5] = std::size_t(second.size());
    lanes.Add(data, size);
    EXPECT_EQ(lanes.FinalHex(2), QString::fromLatin1(Md5(second).toHex().toUpper()));
    EXPECT_EQ(lanes.Final(5).toHex(), Md5(second).toHex());
    EXPECT_EQ(lanes.Final(0).toHex(), Md5(first).toHex());
    EXPECT_EQ(lanes.Final(0).toHex(), Md5(QByteArray()).toHex());
}

} // namespace

} // namespace tst_md5lanes
