/*
 * Turns a list of order lines into either one XML text or a series of records passed to a
 * callback. Both read the lines in list order and leave them unchanged. The XML carries number and
 * designation as separate elements, while a record carries the joined article text, so only the
 * record route limits the number's length.
 */
#include "upluginpositionexport.h"

#include "upluginauftragposition.h"
#include "system/text/unumbers.h"

#include <QXmlStreamWriter>

#include <cstring>

namespace pelvaro::PluginPositionExport {

QString ToXml(const TPluginAuftragPositionList &lines)
{
    QString text;
    {
        // The inner block ends the writer's life before the text it writes into is changed below.
        QXmlStreamWriter xml(&text);
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(2);
        xml.writeStartDocument(QStringLiteral("1.0"));
        xml.writeStartElement(QStringLiteral("positionen"));
        for (const auto &line : lines) {
            xml.writeStartElement(QStringLiteral("position"));
            xml.writeTextElement(QStringLiteral("artikelnr"), line->GetArtikelNr());
            xml.writeTextElement(QStringLiteral("bezeichnung"), line->GetBezeichnung());
            xml.writeTextElement(QStringLiteral("filename"), line->GetFilename());
            xml.writeTextElement(QStringLiteral("anzahl"), QString::number(line->GetAnzahl()));
            xml.writeTextElement(QStringLiteral("preis"), Numbers::FormatDecimalComma(line->GetPreis()));
            if (line->GetArtikelSeitePositionCnt() != 0)
                xml.writeTextElement(QStringLiteral("artikelSeitePositionCnt"),
                                     QString::number(line->GetArtikelSeitePositionCnt()));
            xml.writeTextElement(QStringLiteral("filenamethumbnail"), line->GetFilenameThumbnail());
            xml.writeTextElement(QStringLiteral("positionid"), QString::number(line->GetPositionId()));
            xml.writeTextElement(QStringLiteral("parentid"), QString::number(line->GetParentId()));
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndDocument();
    }
    // Existing CR LF pairs are reduced to LF first; otherwise the second replacement would turn
    // them into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

PelvaroStatus ToSink(const TPluginAuftragPositionList &lines, PelvaroPositionSink sink, void *context,
                     QString *error)
{
    // A pass of its own, so that a number such as "1234" in the last line stops the list before
    // the sink has seen the first.
    for (const auto &line : lines) {
        if (line->GetArtikelNr().size() > 3) {
            if (error)
                *error = QStringLiteral("Article number %1 is longer than three characters; the station "
                                        "takes it through Run2 only")
                             .arg(line->GetArtikelNr());
            return PELVARO_STATUS_ERROR;
        }
    }
    // An empty list needs no sink and ends in OK.
    if (!sink && !lines.empty()) {
        if (error)
            *error = QStringLiteral("No sink to take the order lines");
        return PELVARO_STATUS_ERROR;
    }
    for (const auto &line : lines) {
        // The record holds bare pointers into these three arrays, which last until the end of this
        // pass; the sink's pointers are good only during its call.
        const QByteArray artikel = line->GetArtikel().toUtf8();
        const QByteArray file = line->GetFilename().toUtf8();
        const QByteArray thumb = line->GetFilenameThumbnail().toUtf8();
        PelvaroPositionRecord record;
        std::memset(&record, 0, sizeof record);
        record.size = sizeof record;
        record.artikel = artikel.constData();
        record.preis = line->GetPreis();
        record.anzahl = line->GetAnzahl();
        record.filename = file.constData();
        record.filenameThumbnail = thumb.constData();
        record.positionId = line->GetPositionId();
        record.parentId = line->GetParentId();
        const PelvaroStatus status = sink(context, &record);
        // Lines already handed over stay with the sink, and *error is left untouched here.
        if (status != PELVARO_STATUS_OK)
            return status;
    }
    return PELVARO_STATUS_OK;
}

} // namespace pelvaro::PluginPositionExport
