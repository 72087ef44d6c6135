/*
 * Repeats a print job until it gets through or is given up, with a log entry and a question on the
 * screen after a failure. PrintAuftragsBestaetigung runs the order confirmation through the same
 * loop.
 */
#include "uprintwithretry.h"

#include "business/printing/uauftragsbestaetigungsprinterkiosk.h"
#include "business/printing/uprinterservice.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

namespace pelvaro {

bool PrintWithRetry(const std::function<void()> &print)
{
    for (;;) {
        try {
            print();
            return true;
        } catch (const EAbort &) {
            // An abort ends the loop at once, without a log entry or a box; its handler therefore
            // stands before the general one.
            return false;
        } catch (const std::exception &e) {
            // The message with its causes; a failure without text still names its kind.
            const QString reason = PrintFailureText(e);
            LogError(QStringLiteral("Fehler beim Drucken des Lieferscheins: ") + reason);
            const int answer =
                MessageDlg(QStringLiteral("Es ist ein Fehler beim Drucken des Lieferscheins aufgetreten: \r\n") + reason,
                           TMsgDlgType::Error, mbAbort | mbIgnore);
            // Whatever is not mrAbort goes round the loop again; the number of attempts has no
            // limit.
            if (answer == mrAbort)
                return false;
        }
    }
}

bool PrintAuftragsBestaetigung(const TAuftrag &auftrag)
{
    return PrintWithRetry([&auftrag] { TAuftragsBestaetigungsPrinterKiosk::Print(auftrag); });
}

} // namespace pelvaro
