#pragma once

// The order data package "auftrag.mzq" that every disc and export folder
// carries for the lab: a zip encrypted with the order archive password holding
// "auftrag.xml" of the whole order, "filedata.xml" of the files of this disc or
// export, and the order's thumbnails from the temp folder's "thumbs" folder
// stored as "thumbs/<name>". Both files are made in memory, so nothing is left
// behind in the temp folder whatever fails.

#include "uauftraguploadxmlwriter.h"

#include <QString>

namespace pelvaro {

class TAuftrag;

namespace TAuftragDatenpaket {

inline QString FileName() { return QStringLiteral("auftrag.mzq"); }

// Writes the package to target (through a temporary name). tempDirectory
// empty: the working directory's temp folder.
void Write(const TAuftrag &auftrag, const TAuftragUploadXmlWriter::TUploads &uploads, const QString &target,
           const QString &tempDirectory = QString());

} // namespace TAuftragDatenpaket

} // namespace pelvaro
