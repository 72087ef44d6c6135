#pragma once

// Iterators over a snapshot of an order's lines. Each copies the matching lines
// when it is created; lines added later are not seen, and lines removed later
// stay alive for as long as an iterator still refers to them.

#include "uauftragposition.h"

#include <memory>
#include <vector>

namespace pelvaro {

class TAuftragPositionBild;
class TAuftragPositionCdFile;

using TAuftragEintragPtr = std::shared_ptr<TAuftragEintrag>;

class IAuftragPositionIterator
{
public:
    virtual ~IAuftragPositionIterator() = default;
    // The next entry; raises "No more elements" past the end.
    virtual TAuftragEintrag *Next() = 0;
    virtual bool HasNext() const = 0;

    // Next, typed: the entry as the class the iterator selects.
    template <typename T>
    T *NextAs()
    {
        return static_cast<T *>(Next());
    }
};

// Reference-counted: the iterator lives as long as a reference is held.
using IAuftragPositionIteratorPtr = std::shared_ptr<IAuftragPositionIterator>;

class TAuftragSnapshotIterator : public IAuftragPositionIterator
{
public:
    TAuftragEintrag *Next() override;
    bool HasNext() const override { return m_next < m_items.size(); }

protected:
    std::vector<TAuftragEintragPtr> m_items;
    std::size_t m_next = 0; // the position starts before the first element
};

// Every line that is a TAuftragPosition, picture lines included.
class TAuftragPositionIterator : public TAuftragSnapshotIterator
{
public:
    explicit TAuftragPositionIterator(const std::vector<TAuftragEintragPtr> &lines);
};

// The picture lines.
class TAuftragPositionBildIterator : public TAuftragSnapshotIterator
{
public:
    explicit TAuftragPositionBildIterator(const std::vector<TAuftragEintragPtr> &lines);
};

// The data-disc file lines.
class TAuftragPositionCdFileIterator : public TAuftragSnapshotIterator
{
public:
    explicit TAuftragPositionCdFileIterator(const std::vector<TAuftragEintragPtr> &lines);
};

} // namespace pelvaro
