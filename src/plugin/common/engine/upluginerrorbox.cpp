/*
 * Reduces errors to sentences a customer can read. IsCustomerText is the test for this:
 * CustomerRunMessage applies it to each message of an exception chain, and the dialog handler set
 * by InstallPluginErrorDialog applies it to the cause when the given text is unusable.
 */
#include "upluginerrorbox.h"

#include "plugin/common/engine/upluginwindows.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QRegularExpression>
#include <QStringList>

namespace pelvaro {

bool IsCustomerText(const QString &text)
{
    // Matches a class member, a lower-case letter with @ and digits, or "::". "Die Datei fehlt."
    // passes, "TFoo.Load ist fehlgeschlagen." does not.
    static const QRegularExpression kCode(QStringLiteral("\\bT[A-Z][A-Za-z0-9]*\\.[A-Za-z]|[a-z]@\\d+\\b|::"));
    const QString t = text.trimmed();
    // The size test comes first because front() needs a non-empty string.
    return t.size() > 1 && t.front().isUpper() && t.contains(u' ')
        && (t.endsWith(u'.') || t.endsWith(u'!') || t.endsWith(u'?')) && !kCode.match(t).hasMatch();
}

QString CustomerRunMessage(const std::exception &e)
{
    QStringList lines{QStringLiteral("Fehler beim Ausführen des Plugin")};
    const auto add = [&lines](const QString &message) {
        if (IsCustomerText(message) && !lines.contains(message.trimmed()))
            lines << message.trimmed();
    };
    add(ExceptionMessage(e));
    if (const auto *chain = dynamic_cast<const ApplicationException *>(&e))
        for (const ApplicationExceptionEntry &entry : chain->InnerMessages())
            add(entry.message);
    return lines.join(QStringLiteral("\r\n"));
}

void InstallPluginErrorDialog()
{
    // The exception dump is in the log before the box.
    SetErrorDialogShower([](const QString &text, const std::exception *e, int kind, bool) {
        // Without an exception the cause stays empty, fails IsCustomerText and leads to the
        // general sentence.
        const QString cause = e ? ExceptionMessage(*e) : QString();
        // A text of the program's own (a report naming files) stays as it is
        // unless it is a place in the code ("TClass.Method ...").
        static const QRegularExpression kPlace(QStringLiteral("^\\s*(T[A-Z][A-Za-z0-9]*\\.[A-Za-z]|[a-z])"));
        // The place pattern is anchored, so a class name further inside the text does not reject
        // it.
        const QString shown = !text.trimmed().isEmpty() && !kPlace.match(text).hasMatch() ? text
                              : IsCustomerText(cause) ? cause
                                                      : QStringLiteral("Es ist ein Fehler aufgetreten.");
        ShowPluginNotice(shown, kind == 1 ? TPluginNoticeKind::Warning : TPluginNoticeKind::Error);
    });
}

} // namespace pelvaro
