/*
 * Fill maps a sender's status code to a German line and a kind, information or error; the overload
 * taking a sender passes on its code and text. The status text is worked into some lines, ignored
 * by others and shown alone for ssError.
 */
#include "uauftragsenderstatushandler.h"

#include "uauftragsender.h"
#include "system/uexception.h"

namespace pelvaro {

void TAuftragSenderStatusHandler::Fill(const TAuftragSender &sender)
{
    Fill(sender.StatusCode(), sender.StatusText());
}

void TAuftragSenderStatusHandler::Fill(std::uint8_t code, const QString &t)
{
    // Reset first, since a handler can be filled repeatedly: skError from an earlier failure would
    // otherwise stick to the next harmless line.
    Kind = skInformation;
    switch (code) {
    case TAuftragSender::ssConnect: Text = QStringLiteral("Verbinden mit ") + t; break;
    case TAuftragSender::ssRegistered: Text = Format("Auftrag %s auf dem Server anlegen", t); break;
    case TAuftragSender::ssCardCheck: Text.clear(); break;
    case TAuftragSender::ssContinued: Text = Format("Auftrag %s fortsetzen", t); break;
    case TAuftragSender::ssOptimize: Text = QStringLiteral("Bild ") + t + QStringLiteral(" für Upload optimieren"); break;
    case TAuftragSender::ssTransfer: Text = Format("Bild %s übertragen", t); break;
    case TAuftragSender::ssAttemptFailed:
        Text = QStringLiteral("Bei der Übertragung ist ein Fehler aufgetreten.");
        Kind = skError;
        break;
    case TAuftragSender::ssRetry: Text = Format("Neuer Versuch (%s)", t); break;
    case TAuftragSender::ssResend:
        Text = QStringLiteral("Nicht bzw. unvollständig übertragene Dateien nochmals senden.");
        break;
    case TAuftragSender::ssMissing:
        Text = Format("%s Dateien sind am Server nicht vorhanden oder fehlerhaft.", t);
        Kind = skError;
        break;
    case TAuftragSender::ssDescription: Text = QStringLiteral("Bestellung senden"); break;
    case TAuftragSender::ssDone: Text = QStringLiteral("Übertragung erfolgreich abgeschlossen"); break;
    case TAuftragSender::ssAborted:
        Text = QStringLiteral("Der Vorgang wurde abgebrochen.");
        Kind = skError;
        break;
    case TAuftragSender::ssError:
        Text = t;
        Kind = skError;
        break;
    // A code without a case clears Text, so the line of an earlier status does not stay behind; it
    // counts as information.
    default: Text.clear(); break;
    }
}

} // namespace pelvaro
