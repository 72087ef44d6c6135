#pragma once

// Printing the order confirmation from a result screen: on an error the box
// "Es ist ein Fehler beim Drucken des Lieferscheins aufgetreten: " + line break +
// message with Abort and Ignore; Abort gives up, Ignore (or closing the box)
// prints again.

#include <functional>

namespace pelvaro {

class TAuftrag;

// Runs print until it returns without error or the user chooses Abort. True
// when it printed.
bool PrintWithRetry(const std::function<void()> &print);
// PrintWithRetry around TAuftragsBestaetigungsPrinterKiosk::Print.
bool PrintAuftragsBestaetigung(const TAuftrag &auftrag);

} // namespace pelvaro
