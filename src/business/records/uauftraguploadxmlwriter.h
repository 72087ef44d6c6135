#pragma once

// The upload file list "filedata.xml": which picture lines each delivered image
// file serves (root "uploaddata", one "position" per upload file with its
// "uploadFilename" and the "filename" of every picture line in "orderFilenames").

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TAuftragUploadPosition;

class TAuftragUploadXmlWriter
{
public:
    using TUploads = std::vector<const TAuftragUploadPosition *>;

    // Saves the list under fileName (through a temporary name). Failures are
    // raised as "TAuftragUploadXmlWriter.Execute" around the cause.
    void Write(const TUploads &uploads, const QString &fileName);
    QByteArray ToBytes(const TUploads &uploads);

    static TUploads View(const std::vector<std::unique_ptr<TAuftragUploadPosition>> &uploads);
};

} // namespace pelvaro
