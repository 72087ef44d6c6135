/*
 * Fills picture lines, either from another line (Assign) or from a catalogue article (SetArtikel),
 * and computes paths and checksums for their files. Both ways of filling set the article's place
 * before the fields pricing reads, because writing those fields updates the order's arrays while
 * the line belongs to an order. CalcMd5 reads the file that Directory and Filename name at that
 * moment, so both must be set first.
 */
#include "uauftragpositionbild.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelkey.h"
#include "uauftrag.h"
#include "system/uexception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace pelvaro {

namespace {
// An empty directory gives the bare file name, not a path from the root; "a/b" and "c.jpg" give
// "a/b/c.jpg", as does "a/b/".
QString JoinPath(const QString &directory, const QString &fileName)
{
    if (directory.isEmpty() || directory.endsWith(QLatin1Char('/')))
        return directory + fileName;
    return directory + QLatin1Char('/') + fileName;
}
} // namespace

TAuftragPositionBild::TAuftragPositionBild()
    : TAuftragPosition(Art::Bild)
    , m_id(CreateGuid())
{
}

QString TAuftragPositionBild::CreateGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

void TAuftragPositionBild::Assign(const TAuftragPosition *source)
{
    TAuftragPosition::Assign(source);
    // Null for a plain order line or a null source: a plain line has then passed on its base
    // fields, and the picture fields here keep their values.
    const auto *s = dynamic_cast<const TAuftragPositionBild *>(source);
    if (!s || s == this)
        return;
    Filename = s->Filename;
    Oberflaeche = s->Oberflaeche;
    Directory = s->Directory;
    CopyState = s->CopyState;
    Breite = s->Breite;
    Hoehe = s->Hoehe;
    SetProduktLinie(s->m_produktLinie);
    OberflaecheSupported = s->OberflaecheSupported;
    Checksum = s->Checksum;
    // In an order this also resets the line's Preiszeile flag, which holds only for parent 0.
    ParentId = s->ParentId;
    PositionId = s->PositionId;
    SystemPosition = s->SystemPosition;
    FilenameOriginal = s->FilenameOriginal;
    AuspraegungCodes = s->AuspraegungCodes;
    ArtikelSeitePositionCnt = s->ArtikelSeitePositionCnt;
    PreisAktion = s->PreisAktion;
}

QString TAuftragPositionBild::GetFileName() const
{
    return JoinPath(Directory, Filename);
}

void TAuftragPositionBild::SetArtikel(const TArtikel &article)
{
    // Where the article stands is found now, while its catalogue is sure to
    // live, and first, so the order takes it as the fields below are written.
    m_artikelOrt = {};
    // Without a catalogue or with key 0 the place stays unknown, and the fields are still taken
    // from the article.
    if (const TArtikelKatalog *katalog = article.Katalog())
        if (const std::uint64_t key = ArtikelKey(article.Number))
            m_artikelOrt = TAuftrag::FindArtikelOrt(*katalog, key, article.Number);
    ArtikelNr = article.Number;
    Bezeichnung = article.Name;
    Dsc = article.Dsc;
    Preis = article.Price;
    PreisBasis = article.Price;
    SetProduktLinie(article.ProduktLinie());
    OberflaecheSupported = article.Oberflaeche;
    Breite = article.Width;
    Hoehe = article.Height;
    SystemPosition = article.System;
}

void TAuftragPositionBild::SetProduktLinie(const TProduktLinie &line)
{
    m_produktLinie.Assign(&line);
    // The order's array marks the lines of a product line.
    AuftragPreisFelderAktualisieren(*this);
}

void TAuftragPositionBild::CalcMd5()
{
    const QString path = GetFileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(Format("Cannot open file %s: %s", path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Hashes straight from the open file. On either exception Checksum keeps its former value,
    // since it is assigned only after a full read.
    if (!hash.addData(&file))
        throw EInOutError(Format("Cannot read file %s: %s", path, file.errorString()));
    Checksum = QString::fromLatin1(hash.result().toHex().toUpper());
}

QString TAuftragPositionCdFile::GetFileName() const
{
    return JoinPath(Directory, FileName);
}

} // namespace pelvaro
