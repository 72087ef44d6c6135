#pragma once

// "config.zip" of a template, project or user-template folder: the settings
// password archive holding the one entry "config.xml".

#include <QString>

namespace pugi {
class xml_document;
}

namespace pelvaro::PluginConfigArchive {

// "<folder>/config.zip" ("/" added when the folder has no trailing separator).
QString PathIn(const QString &folder);
// Writes the document as the archive's only entry, from memory, replacing the
// archive atomically; no plain "config.xml" is ever written. Raises
// "Error zipping %s: %s, Code (%d)". Without flush the archive is not flushed
// (a staging folder that its writer flushes as a whole).
void Write(const QString &archive, const pugi::xml_document &doc, bool flush = true);
// Write() into "<folder>/config.zip"; while it runs, savingPath holds the
// archive's path, and it is empty again afterwards, also when writing fails.
void Save(const QString &folder, const pugi::xml_document &doc, QString &savingPath, bool flush = true);
// A new document with the XML 1.0 declaration and the root element.
void NewDocument(pugi::xml_document &doc, const char *root);

} // namespace pelvaro::PluginConfigArchive
