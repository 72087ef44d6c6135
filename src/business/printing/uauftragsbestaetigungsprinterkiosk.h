#pragma once

// Prints the order confirmation on the default printer: the receipt layout when
// "format" is "BON8", else the A4 layout with the logo "skin/logo_lieferschein.jpg"
// of the program folder; "exemplare" copies, none when 0. Raises on any error.

namespace pelvaro {

class TAuftrag;

class TAuftragsBestaetigungsPrinterKiosk
{
public:
    static void Print(const TAuftrag &auftrag);
};

} // namespace pelvaro
