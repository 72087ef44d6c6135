/*
 * Carries the data-disc file lines of an order through its archive. Collect and ToBytes serve the
 * writing side, Parse and Restore the reading side, and each pair hands its data over in
 * m_entries, which Collect and Parse empty first. The source path is not written to the XML, so it
 * is empty after Parse.
 */
#include "uauftragcdfilelist.h"

#include "uauftragarchiv.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/usettings.h"
#include "system/files/uziparchive.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QFileInfo>

#include <pugixml.hpp>

namespace pelvaro {

void TAuftragCdFileList::Collect(const TAuftrag &auftrag)
{
    m_entries.clear();
    int n = 0;
    for (const TAuftragEintragPtr &item : auftrag.Positionen()) {
        const auto *file = dynamic_cast<const TAuftragPositionCdFile *>(item.get());
        if (!file)
            continue;
        // Counts data-disc lines only. The number keeps equal names apart: two lines "a.pdf"
        // become "cdfiles/1/a.pdf" and "cdfiles/2/a.pdf".
        ++n;
        Entry e;
        e.name = TZipArchive::NormalizeEntryName(file->FileName);
        // A name the archive could not hold safely keeps only its last part.
        if (!TZipArchive::IsSafeEntryName(e.name))
            e.name = QFileInfo(e.name).fileName();
        e.entry = TAuftragArchiv::CdFileFolder() + QString::number(n) + u'/' + e.name;
        e.source = file->GetFileName();
        e.copied = file->Copied;
        m_entries.push_back(e);
    }
}

QByteArray TAuftragCdFileList::ToBytes() const
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("cdfiles");
    for (const Entry &e : m_entries) {
        pugi::xml_node node = root.append_child("file");
        TSettings::SetAttribute(node, QStringLiteral("entry"), e.entry);
        TSettings::SetAttribute(node, QStringLiteral("name"), e.name);
        TSettings::SetAttribute(node, QStringLiteral("copied"), Numbers::BoolToStr(e.copied));
    }
    return TSettings::SerializeDocument(doc);
}

void TAuftragCdFileList::Parse(const QByteArray &bytes)
{
    m_entries.clear();
    pugi::xml_document doc;
    TSettings::ParseDocument(doc, bytes);
    for (pugi::xml_node node = doc.document_element().child("file"); node; node = node.next_sibling("file")) {
        Entry e;
        e.entry = TZipArchive::NormalizeEntryName(TSettings::Attribute(node, QStringLiteral("entry")));
        e.name = TZipArchive::NormalizeEntryName(TSettings::Attribute(node, QStringLiteral("name")));
        const QString copied = TSettings::Attribute(node, QStringLiteral("copied"));
        // A missing attribute counts as not copied and is never handed to StrToBool.
        e.copied = !copied.isEmpty() && Numbers::StrToBool(copied);
        // The name has to be the tail of the entry, because Restore cuts it off by length. Entry
        // "cdfiles/2/docs/a.pdf" passes with the name "docs/a.pdf" and is refused with "b.pdf".
        if (!TZipArchive::IsSafeEntryName(e.entry) || !e.entry.startsWith(TAuftragArchiv::CdFileFolder())
            || !TZipArchive::IsSafeEntryName(e.name) || !e.entry.endsWith(u'/' + e.name))
            throw Exception(Format("Invalid data-disc file entry '%s'", e.entry));
        m_entries.push_back(e);
    }
}

void TAuftragCdFileList::Restore(TAuftrag &auftrag, const QString &folder) const
{
    QString base = folder;
    if (!base.endsWith(u'/'))
        base += u'/';
    for (const Entry &e : m_entries) {
        auto line = std::make_unique<TAuftragPositionCdFile>();
        const QString full = base + e.entry;
        // Splits the path so that Directory plus FileName gives it back, with the slash kept on
        // the directory: "/tmp/x/cdfiles/2/docs/a.pdf" with the name "docs/a.pdf" gives
        // "/tmp/x/cdfiles/2/".
        line->Directory = full.left(full.size() - e.name.size());
        line->FileName = e.name;
        line->Copied = e.copied;
        auftrag.AddPosition(std::move(line));
    }
}

} // namespace pelvaro
