#pragma once

// Splits an order over discs: each disc order is a copy of the order's header
// (the voucher and the free-text line on disc 1 only) with copies of the lines
// whose files fit on one disc, in line order. Data-disc file lines count only
// for a whole-disc order. All files are checked first: a missing file, or one
// that alone fills a disc, is refused (naming it) before any disc order exists.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

class TAuftrag;

class TAuftragCdQueueBuilder
{
public:
    using TDiscOrders = std::vector<std::unique_ptr<TAuftrag>>;

    static constexpr std::int64_t kBytesPerMB = 1048576;

    // Clears discs and fills it; capacity of one disc in MB.
    void Build(const TAuftrag &auftrag, TDiscOrders &discs, std::int64_t capacityMB);
};

} // namespace pelvaro
