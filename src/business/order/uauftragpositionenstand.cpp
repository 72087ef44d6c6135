/*
 * Remembers an order's customer lines as they stand at construction and later tells whether they
 * are all still there with the same content. Each line is kept as its address plus a byte string
 * from Inhalt, and Unveraendert builds those bytes anew to compare. Lines added later, or a
 * changed order of the lines, do not count as a change.
 */
#include "uauftragpositionenstand.h"

#include "uauftrag.h"
#include "uauftragposition.h"
#include "uauftragpositionbild.h"

#include <QDataStream>
#include <QIODevice>

#include <unordered_set>

namespace pelvaro {

namespace {

// The lines the customer put into the order (pictures, a disc's files); the
// lines the station derives (a savings line, fees) follow them.
bool KundenZeile(const TAuftragEintrag &entry)
{
    return dynamic_cast<const TAuftragPositionBild *>(&entry) || dynamic_cast<const TAuftragPositionCdFile *>(&entry);
}

} // namespace

TAuftragPositionenStand::TAuftragPositionenStand(const TAuftrag &auftrag)
{
    m_lines.reserve(auftrag.Positionen().size());
    for (const auto &entry : auftrag.Positionen())
        if (KundenZeile(*entry))
            m_lines.push_back({entry.get(), Inhalt(*entry)});
}

// The stream stores each text with its length, so "ab", "c" and "a", "bc" give different bytes.
// Prices and copy states are not written, so a new price alone leaves a line unchanged.
QByteArray TAuftragPositionenStand::Inhalt(const TAuftragEintrag &entry)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    if (const auto *file = dynamic_cast<const TAuftragPositionCdFile *>(&entry)) {
        s << QStringLiteral("cd") << file->Directory << file->FileName;
        return out;
    }
    const auto *line = dynamic_cast<const TAuftragPosition *>(&entry);
    if (!line)
        return out;
    s << QStringLiteral("line") << QString(line->ArtikelNr) << qint32(line->Anzahl.Get()) << QString(line->Text)
      << QString(line->Bezeichnung) << line->Dsc;
    if (const auto *bild = dynamic_cast<const TAuftragPositionBild *>(line))
        s << bild->Directory << bild->Filename << bild->Checksum << bild->AuspraegungCodes
          << qint32(bild->ParentId.Get()) << qint32(bild->PositionId) << qint32(bild->ArtikelSeitePositionCnt);
    return out;
}

bool TAuftragPositionenStand::Unveraendert(const TAuftrag &auftrag) const
{
    std::unordered_set<const TAuftragEintrag *> present;
    present.reserve(auftrag.Positionen().size());
    for (const auto &entry : auftrag.Positionen())
        present.insert(entry.get());
    // The address is looked up before the line is read, because a line no longer in the order may
    // already be destroyed.
    for (const Line &line : m_lines)
        if (!present.count(line.entry) || Inhalt(*line.entry) != line.inhalt)
            return false;
    return true;
}

} // namespace pelvaro
