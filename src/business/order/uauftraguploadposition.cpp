#include "uauftraguploadposition.h"

#include "uauftragpositionbild.h"
#include "system/image/uexiflibrary.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFile>

#include <mutex>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace pelvaro {

namespace {

QString ExifText(const Exiv2::ExifData &data, const char *key)
{
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end())
        return QString();
    return QString::fromStdString(it->toString()).trimmed();
}

} // namespace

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
    const bool reducible = first || (Width > 0 && Height > 0);
    if (reducible && std::int64_t(line->Breite) * line->Hoehe > std::int64_t(Width) * Height) {
        Width = line->Breite;
        Height = line->Hoehe;
    }
}

bool TAuftragUploadPosition::IsProduktLinieOnly() const
{
    return std::all_of(m_positionen.begin(), m_positionen.end(),
                       [](const TAuftragPositionBild *line) { return !line->ProduktLinie().IsEmpty(); });
}

bool TAuftragUploadPosition::AllowsUploadOptimize(const TArtikelKatalogPtr &katalog) const
{
    const TArtikelKatalogPtr k = katalog ? katalog : TArtikelKatalog::Aktuell();
    return std::all_of(m_positionen.begin(), m_positionen.end(), [&](const TAuftragPositionBild *line) {
        return k->FindArtikel(line->ArtikelNr).AllowUploadOptimize;
    });
}

void TAuftragUploadPosition::ReadExifInfo()
{
    const QString path = GetLocalFileName();
    try {
        // The EXIF library is not reentrant: the one process-wide lock of its wrapper.
        std::lock_guard<std::mutex> lock(ExifLibrary::Mutex());
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
        if (!image.get())
            throw Exception(Format("Cannot open %s", path));
        image->readMetadata();
        const Exiv2::ExifData &data = image->exifData();
        if (data.empty())
            return;
        m_exif->Make = ExifText(data, "Exif.Image.Make");
        m_exif->Model = ExifText(data, "Exif.Image.Model");
        QString taken = ExifText(data, "Exif.Photo.DateTimeOriginal");
        if (taken.isEmpty())
            taken = ExifText(data, "Exif.Image.DateTime");
        m_exif->DateTime = QDateTime::fromString(taken, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    } catch (const Exiv2::AnyError &e) {
        LogError(Format("TAuftragUploadPosition.ReadExifInfo %s: %s", path, QString::fromStdString(e.what())));
    } catch (const std::exception &e) {
        LogError(Format("TAuftragUploadPosition.ReadExifInfo %s: %s", path, ExceptionMessage(e)));
    }
}

} // namespace pelvaro

#pragma GCC diagnostic pop
