/*
 * Turns a recorded load problem into the German text for the customer. The message type picks the
 * sentence, and page, file name and error detail come from the object's public fields, so whoever
 * creates a message must fill the fields its type uses.
 */
#include "upluginprojektloadmessage.h"

#include "system/uexception.h"

namespace pelvaro {

namespace {

// Stored paths may use either separator.
QString BareFileName(const QString &path)
{
    // The later of the two separators wins, so mixed paths work: in "C:\x/y.jpg" they stand at 2
    // and 4, and the text from 5 on is "y.jpg". Without a separator both searches give -1, and
    // mid(0) returns the whole name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

} // namespace

QString TPluginProjektLoadMessage::GetMessageText() const
{
    // Page is the side's index in the project; the customer counts pages from 1.
    const int shownPage = Page + 1;
    switch (MessageType) {
    case mtImageMissing:
        return Format("Die Datei %s auf Seite %d wurde nicht gefunden und wird daher ausgelassen.", BareFileName(FileName),
                      shownPage);
    case mtImageCorrupt:
        return Format("Die Datei %s auf Seite %d ist korrupt und kann nicht geöffnet werden.\r\nFehler: %s",
                      BareFileName(FileName), shownPage, Text);
    case mtTextAreaInvalid:
        return Format("Ein Textbereich auf Seite %d hat eine unzulässige Größe und wird gelöscht.", shownPage);
    case mtImageAreaInvalid:
        return Format("Ein Bildbereich auf Seite %d hat eine unzulässige Größe und wird gelöscht (Bild %s).", shownPage,
                      FileName);
    case mtLayoutMissing:
        return Format("Die Vorlage von Seite %d ist nicht mehr verfügbar.\r\nFalls Sie für die Erstellung eine "
                      "Projektvorlage verwendet haben stellen Sie sicher dass diese installiert ist.",
                      shownPage);
    case mtBackgroundMissing:
        return Format("Der Hintergrund von Seite %d ist nicht mehr verfügbar.\r\nFalls Sie für die Erstellung eine "
                      "Projektvorlage verwendet haben stellen Sie sicher dass diese installiert ist.",
                      shownPage);
    case mtBorderMissing:
        return Format("Mindestens ein Rahmen auf Seite %d ist nicht mehr verfügbar.", shownPage);
    case mtPageDropped:
        return Format("Die Layoutdatei %s ist fehlerhaft und wird aus dem Projekt entfernt.", BareFileName(FileName));
    // MessageType is a plain byte, so a value outside the enum can get here; it yields an empty
    // text, not an error.
    default:
        return QString();
    }
}

} // namespace pelvaro
