#pragma once

// One image file of an order as it is transferred to the lab: where it lies, its
// name at the lab, its size, the largest print size it must serve, its camera
// data and the picture lines that print it.

#include "business/catalogue/uartikelkatalog.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

class TAuftragPositionBild;

class TAuftragUploadPositionExifInfo
{
public:
    QString Make;           // camera make
    QString Model;          // camera model
    QDateTime DateTime;     // capture date and time; invalid when the file has none

    void Assign(const TAuftragUploadPositionExifInfo *source)
    {
        if (source && source != this)
            *this = *source;
    }
};

class TAuftragUploadPosition
{
public:
    TAuftragUploadPosition();
    ~TAuftragUploadPosition();
    TAuftragUploadPosition(const TAuftragUploadPosition &) = delete;
    TAuftragUploadPosition &operator=(const TAuftragUploadPosition &) = delete;

    QString TargetName;       // file name at the lab
    std::int32_t Width = 0;   // largest print size among the lines; 0 when one has none
    std::int32_t Height = 0;
    QString Directory;
    QString FileName;
    QString Checksum;
    std::int64_t FileSize = 0;

    TAuftragUploadPositionExifInfo &Exif() { return *m_exif; }
    const TAuftragUploadPositionExifInfo &Exif() const { return *m_exif; }
    // The picture lines that print this file (not owned).
    const std::vector<TAuftragPositionBild *> &Positionen() const { return m_positionen; }

    // Copies every field and the line list (the same line objects).
    void Assign(const TAuftragUploadPosition &source);
    bool ContainsPosition(const TAuftragPositionBild *line) const;
    bool HasSystemArtikel() const;
    QString GetLocalFileName() const;
    void AddBildPosition(TAuftragPositionBild *line);
    bool IsProduktLinieOnly() const;
    // True when every line's article allows optimising its images for the upload;
    // an unknown article number allows it.
    bool AllowsUploadOptimize(const TArtikelKatalogPtr &katalog = nullptr) const;
    // Reads camera make, model and capture time from the file. Never fails: a file
    // without EXIF data leaves them as they are; a read error is logged.
    void ReadExifInfo();

private:
    std::unique_ptr<TAuftragUploadPositionExifInfo> m_exif;
    std::vector<TAuftragPositionBild *> m_positionen;
};

} // namespace pelvaro
