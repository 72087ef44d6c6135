#pragma once

// The station password check in front of the dealer's functions (configuration,
// burning an archived order again, uploading the queue).
//
// The password itself is kept by the user settings (as a salted hash); this
// dialog only asks for it and hands the entry to the installed checker.

#include "uinputquery.h"

#include <functional>
#include <optional>

namespace pelvaro {

struct TStationPasswordChecker
{
    std::function<bool()> isSet;                      // a station password is configured
    std::function<bool(const QString &entry)> verify; // the entry is the password
};

// The input box with the entry masked.
class TFrmConfigPasswortDlg : public TKioskInputDlg
{
    Q_OBJECT
public:
    explicit TFrmConfigPasswortDlg(QWidget *parent = nullptr);

    // Returns at once when no station password is set; otherwise asks for it.
    // Cancel raises EAbort "Password cancelled"; a wrong entry shows
    // "Falsches Passwort" and raises EAbort "Password error".
    static void CheckPassword();

    static void SetChecker(TStationPasswordChecker checker);
    // Tests answer the dialog: nullopt is Cancel, otherwise the entry.
    using Prompt = std::function<std::optional<QString>()>;
    static void SetPrompt(Prompt prompt);
};

} // namespace pelvaro
