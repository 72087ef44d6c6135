/*
 * Distributes the files of an order over disc orders in two passes. The first collects the lines
 * that have a file, with their sizes, and throws on one that cannot be placed; the second fills
 * discs greedily in line order and opens a new one when the next file would reach the capacity.
 * The order itself is only read: the discs receive copies.
 */
#include "uauftragcdqueuebuilder.h"

#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFileInfo>

namespace pelvaro {

namespace {

// The line is borrowed from the order being split. Its size is kept from the check, so the split
// works with the same numbers that were checked.
struct Item
{
    const TAuftragEintrag *line;
    std::int64_t size;
};

// Copies into the same kind of line as the source, because Assign on a plain position would lose
// what makes it an image or data-disc line.
std::unique_ptr<TAuftragEintrag> CopyOf(const TAuftragEintrag *line)
{
    if (const auto *bild = dynamic_cast<const TAuftragPositionBild *>(line)) {
        auto copy = std::make_unique<TAuftragPositionBild>();
        copy->Assign(bild);
        return copy;
    }
    if (const auto *file = dynamic_cast<const TAuftragPositionCdFile *>(line)) {
        auto copy = std::make_unique<TAuftragPositionCdFile>();
        copy->Assign(file);
        return copy;
    }
    const auto *plain = dynamic_cast<const TAuftragPosition *>(line);
    auto copy = std::make_unique<TAuftragPosition>();
    copy->Assign(plain);
    return copy;
}

} // namespace

void TAuftragCdQueueBuilder::Build(const TAuftrag &auftrag, TDiscOrders &discs, std::int64_t capacityMB)
{
    LogDebug(QStringLiteral("Aufträge generieren"));
    discs.clear();

    // The files of the discs, checked before any disc order is made.
    std::vector<Item> items;
    for (const TAuftragEintragPtr &entry : auftrag.Positionen()) {
        QString path;
        if (const auto *bild = dynamic_cast<const TAuftragPositionBild *>(entry.get()))
            path = bild->GetFileName();
        else if (const auto *file = dynamic_cast<const TAuftragPositionCdFile *>(entry.get()); file && auftrag.CdOnly)
            path = file->GetFileName();
        else
            continue;
        const QFileInfo info(path);
        if (!info.isFile())
            throw Exception(Format("Die Datei %s ist nicht vorhanden.", path));
        const std::int64_t size = info.size();
        // Reaching the capacity is already too much: at 700 MB a file of 734003200 bytes is
        // refused, and one byte less passes.
        if (static_cast<double>(size) / kBytesPerMB >= static_cast<double>(capacityMB))
            throw Exception(Format("Die Datei %s ist zu groß für einen Datenträger.", path));
        items.push_back({entry.get(), size});
    }

    LogDebug(QStringLiteral("CDAuftrag #1 generieren"));
    auto first = std::make_unique<TAuftrag>();
    first->Assign(auftrag, true);
    // The raw pointer stays valid when discs grows, as the vector moves the owning pointers and
    // not the orders. Disc 1 exists even when the order has no files.
    TAuftrag *current = first.get();
    discs.push_back(std::move(first));
    if (const TAuftragPosition *freitext = auftrag.FindPositionByArtikelNr(TArtikelRepository::GetFreitextArtikelNr())) {
        auto copy = std::make_unique<TAuftragPosition>();
        copy->Assign(freitext);
        current->AddPosition(std::move(copy));
    }

    std::int64_t running = 0;
    for (const Item &item : items) {
        // With 700 MB and files of 400, 299 and 1 MB, the first two share a disc (699), and the
        // third would make 700 and opens disc 2. A disc is never closed empty, since each file
        // alone was checked to stay below the capacity.
        if (static_cast<double>(running + item.size) / kBytesPerMB >= static_cast<double>(capacityMB)) {
            LogDebug(Format("CDAuftrag mit %d Bytes abschließen", running));
            LogDebug(Format("CDAuftrag #%d generieren", static_cast<long long>(discs.size() + 1)));
            auto next = std::make_unique<TAuftrag>();
            next->Assign(auftrag, false);
            current = next.get();
            discs.push_back(std::move(next));
            running = 0;
        }
        current->AddPosition(CopyOf(item.line));
        running += item.size;
    }
}

} // namespace pelvaro
