#pragma once

// How much data an order's upload carries: the estimate after optimisation
// (from the lab's "transfersizes" table), the size of the files as they are now,
// and the size of the source files. Every size in KB is bytes / 1024 rounded to
// the nearest (halves to even), per file, before summing.

#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

class TAuftragUploadPosition;

class TAuftragUploadVorhersage
{
public:
    std::int64_t Estimated = 0;
    std::int64_t Sent = 0;
    std::int64_t Source = 0;

    // n: the last file counted in Sent (-1: none). sentSizes, when given, holds
    // the bytes each file was sent with (-1: take the current local file).
    void Calculate(const std::vector<std::unique_ptr<TAuftragUploadPosition>> &positionen, int n,
                   const std::vector<std::int64_t> *sentSizes = nullptr);
    // The estimate of one file in KB.
    std::int64_t EstimatePosition(const TAuftragUploadPosition &position) const;

    static std::int64_t ToKB(std::int64_t bytes);
};

} // namespace pelvaro
