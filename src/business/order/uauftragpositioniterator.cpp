/*
 * Each constructor filters an order's lines by class into m_items, keeping their order, and the
 * shared Next then walks that vector once by index.
 */
#include "uauftragpositioniterator.h"

#include "uauftragpositionbild.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {
template <typename T>
std::vector<TAuftragEintragPtr> Select(const std::vector<TAuftragEintragPtr> &lines)
{
    std::vector<TAuftragEintragPtr> result;
    result.reserve(lines.size());
    for (const auto &line : lines) {
        // Subclasses of T pass as well, and an empty pointer fails the cast and is dropped.
        if (dynamic_cast<const T *>(line.get()))
            result.push_back(line);
    }
    return result;
}
} // namespace

TAuftragEintrag *TAuftragSnapshotIterator::Next()
{
    if (!HasNext())
        throw Exception(QStringLiteral("No more elements"));
    // The pointer is borrowed: m_items keeps its share, so it outlives the iterator only if
    // another owner holds the line.
    return m_items[m_next++].get();
}

TAuftragPositionIterator::TAuftragPositionIterator(const std::vector<TAuftragEintragPtr> &lines)
{
    m_items = Select<TAuftragPosition>(lines);
}

TAuftragPositionBildIterator::TAuftragPositionBildIterator(const std::vector<TAuftragEintragPtr> &lines)
{
    m_items = Select<TAuftragPositionBild>(lines);
}

TAuftragPositionCdFileIterator::TAuftragPositionCdFileIterator(const std::vector<TAuftragEintragPtr> &lines)
{
    // The cast in Select needs the complete class, which the header only forward-declares.
    m_items = Select<TAuftragPositionCdFile>(lines);
}

} // namespace pelvaro
