/*
 * Collects the picture lines that print one image file and derives from them how the file may be
 * treated. AddBildPosition keeps Width and Height in step with the line list, while the queries
 * walk that list afresh at each call. The lines are held as plain pointers, which must stay valid
 * while they are queried.
 */
#include "uauftraguploadposition.h"

#include "uauftragpositionbild.h"
#include "system/image/uexiflibrary.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

namespace pelvaro {

TAuftragUploadPosition::TAuftragUploadPosition()
    : m_exif(std::make_unique<TAuftragUploadPositionExifInfo>())
{
}

TAuftragUploadPosition::~TAuftragUploadPosition() = default;

void TAuftragUploadPosition::Assign(const TAuftragUploadPosition &source)
{
    if (&source == this)
        return;
    Directory = source.Directory;
    FileName = source.FileName;
    Checksum = source.Checksum;
    FileSize = source.FileSize;
    TargetName = source.TargetName;
    Width = source.Width;
    Height = source.Height;
    // Copies the contents, not the pointer, so each object keeps its own camera data.
    m_exif->Assign(source.m_exif.get());
    m_positionen = source.m_positionen;
}

bool TAuftragUploadPosition::ContainsPosition(const TAuftragPositionBild *line) const
{
    return std::find(m_positionen.begin(), m_positionen.end(), line) != m_positionen.end();
}

bool TAuftragUploadPosition::HasSystemArtikel() const
{
    return std::any_of(m_positionen.begin(), m_positionen.end(),
                       [](const TAuftragPositionBild *line) { return line->SystemPosition; });
}

QString TAuftragUploadPosition::GetLocalFileName() const
{
    // "scans" and "a.jpg" give "scans/a.jpg"; an empty directory gives the bare file name, not
    // "/a.jpg".
    if (Directory.isEmpty() || Directory.endsWith(QLatin1Char('/')))
        return Directory + FileName;
    return Directory + QLatin1Char('/') + FileName;
}

void TAuftragUploadPosition::AddBildPosition(TAuftragPositionBild *line)
{
    // The file keeps the largest print size it must serve; a line without a size
    // means the file must not be reduced at all.
    const bool first = m_positionen.empty();
    m_positionen.push_back(line);
    if (!line->HasSize()) {
        Width = 0;
        Height = 0;
        return;
    }
    // The 0 x 0 of a new object means no line yet, but after a line without a size it is final:
    // first is then false, so later sizes cannot replace it. Areas are compared and both sides
    // taken over together: after 10 x 15 (150) a 20 x 30 line (600) wins, an equal area does not.
    // The 64-bit product keeps large sizes from overflowing.
    const bool reducible = first || (Width > 0 && Height > 0);
    if (reducible && std::int64_t(line->Breite) * line->Hoehe > std::int64_t(Width) * Height) {
        Width = line->Breite;
        Height = line->Hoehe;
    }
}

bool TAuftragUploadPosition::IsProduktLinieOnly() const
{
    // True for an empty list too, as all_of finds no line that fails.
    return std::all_of(m_positionen.begin(), m_positionen.end(),
                       [](const TAuftragPositionBild *line) { return !line->ProduktLinie().IsEmpty(); });
}

bool TAuftragUploadPosition::AllowsUploadOptimize(const TArtikelKatalogPtr &katalog) const
{
    // Resolved once, so the lines are all judged by the same catalogue.
    const TArtikelKatalogPtr k = katalog ? katalog : TArtikelKatalog::Aktuell();
    return std::all_of(m_positionen.begin(), m_positionen.end(), [&](const TAuftragPositionBild *line) {
        return k->FindArtikel(line->ArtikelNr).AllowUploadOptimize;
    });
}

void TAuftragUploadPosition::ReadExifInfo()
{
    const QString path = GetLocalFileName();
    try {
        const ExifLibrary::TCameraInfo camera = ExifLibrary::ReadCameraInfo(path);
        if (!camera.HasExif)
            return;
        m_exif->Make = camera.Make;
        m_exif->Model = camera.Model;
        m_exif->DateTime = camera.Taken;
    } catch (const std::exception &e) {
        LogError(Format("TAuftragUploadPosition.ReadExifInfo %s: %s", path, ExceptionMessage(e)));
    }
}

} // namespace pelvaro

