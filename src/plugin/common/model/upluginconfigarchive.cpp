/*
 * Packs an XML document into the password-protected config.zip of a folder and starts new
 * documents for it. Save works out the path and calls Write, which serializes the document in
 * memory and hands the bytes straight to the zip writer.
 */
#include "upluginconfigarchive.h"

#include "business/settings/usettings.h"
#include "system/files/uziparchive.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro::PluginConfigArchive {

QString PathIn(const QString &folder)
{
    QString f = folder;
    if (!f.endsWith(u'/') && !f.endsWith(u'\\'))
        f += u'/';
    return f + QStringLiteral("config.zip");
}

void Write(const QString &archive, const pugi::xml_document &doc, bool flush)
{
    const QByteArray bytes = TSettings::SerializeDocument(doc);
    try {
        TZipWriter zip(archive, TSettings::GetZipPassword(), false);
        zip.SetFlush(flush);
        zip.AddBytes(QStringLiteral("config.xml"), bytes);
        zip.Commit();
    } catch (const EZipError &e) {
        // Only zip errors are reworded here; whatever else is raised passes through unchanged.
        throw Exception(Format("Error zipping %s: %s, Code (%d)", archive, e.Message(), e.Code()));
    }
}

void Save(const QString &folder, const pugi::xml_document &doc, QString &savingPath, bool flush)
{
    savingPath = PathIn(folder);
    try {
        Write(savingPath, doc, flush);
    } catch (...) {
        // The string belongs to the caller and may be shared state: the definition passes the
        // variable its FileName reads, which must not go on naming this archive.
        savingPath.clear();
        throw;
    }
    savingPath.clear();
}

void NewDocument(pugi::xml_document &doc, const char *root)
{
    doc.reset();
    doc.append_child(pugi::node_declaration).append_attribute("version").set_value("1.0");
    doc.append_child(root);
}

} // namespace pelvaro::PluginConfigArchive
