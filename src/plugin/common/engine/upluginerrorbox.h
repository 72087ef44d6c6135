#pragma once

// What a design plug-in shows the customer of an error: the German lines only,
// in the plug-in's notice box (upluginwindows.h); the whole chain goes to the log.

#include <QString>
#include <exception>

namespace pelvaro {

// A message written for the customer: a sentence (capital first, ending with
// ".", "!" or "?"), without class and method names or source positions.
bool IsCustomerText(const QString &text);
// The box of a failed run: "Fehler beim Ausführen des Plugin" and the chain's
// messages written for the customer, one a line.
QString CustomerRunMessage(const std::exception &e);
// Makes the plug-in's notice box its error box: the given text unless it
// names a place in the code, else the cause when it is written for the
// customer, else "Es ist ein Fehler aufgetreten.".
void InstallPluginErrorDialog();

} // namespace pelvaro
