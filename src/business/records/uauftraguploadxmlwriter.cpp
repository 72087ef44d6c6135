/*
 * Builds a small XML document that links each upload file to the order pictures it serves, and
 * saves it. View turns the owning list into plain pointers, ToBytes builds the XML from them and
 * Write stores the bytes.
 */
#include "uauftraguploadxmlwriter.h"

#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/usettings.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

// The result owns nothing: its pointers are valid only while the objects in uploads live. An empty
// entry in uploads would become a null pointer, which ToBytes dereferences.
TAuftragUploadXmlWriter::TUploads
TAuftragUploadXmlWriter::View(const std::vector<std::unique_ptr<TAuftragUploadPosition>> &uploads)
{
    TUploads view;
    view.reserve(uploads.size());
    for (const auto &u : uploads)
        view.push_back(u.get());
    return view;
}

QByteArray TAuftragUploadXmlWriter::ToBytes(const TUploads &uploads)
{
    PELVARO_TRY
    {
        pugi::xml_document doc;
        pugi::xml_node decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        pugi::xml_node root = doc.append_child("uploaddata");
        for (const TAuftragUploadPosition *upload : uploads) {
            pugi::xml_node pos = root.append_child("position");
            TSettings::AppendChildText(pos, QStringLiteral("uploadFilename"), upload->TargetName);
            // Created even when the upload has no picture lines, so every position has the same
            // two children.
            pugi::xml_node names = pos.append_child("orderFilenames");
            for (const TAuftragPositionBild *bild : upload->Positionen())
                TSettings::AppendChildText(names, QStringLiteral("filename"), bild->Filename);
        }
        return TSettings::SerializeDocument(doc);
    }
    PELVARO_RETHROW("%s.Execute", QStringLiteral("TAuftragUploadXmlWriter"))
}

void TAuftragUploadXmlWriter::Write(const TUploads &uploads, const QString &fileName)
{
    // Outside the try block below because ToBytes already adds the Execute prefix to its errors;
    // inside, they would get it twice.
    const QByteArray bytes = ToBytes(uploads);
    PELVARO_TRY
    {
        TFileTools::WriteFileAtomic(fileName, bytes);
    }
    PELVARO_RETHROW("%s.Execute", QStringLiteral("TAuftragUploadXmlWriter"))
}

} // namespace pelvaro
