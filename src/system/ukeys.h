#pragma once

// The fixed keys of the system: the two archive passwords and the lab
// protocol's key texts. They are not part of the program; they live in one keys
// file beside it ("keys.ini", section [Keys]), read once on first use and never
// logged or shown. PELVARO_KEYS_FILE may point at another file (tests do).

#include "system/uexception.h"

#include <QString>

namespace pelvaro {

// The keys file is missing or unreadable, or lacks a key. Not damage of any
// file that needs the key: nothing may be deleted or replaced because of it.
class EKeysError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EKeysError"); }
};

} // namespace pelvaro

namespace pelvaro::Keys {

// Password of every settings archive ("user.zip", "system.zip", ...).
QString SettingsPassword();
// Password of the order archives (archived orders, disc and directory exports).
QString ExportPassword();
QString FtpSessionKey();
QString HttpCheckKey();
QString CardReplySuffix();

// Any key of the [Keys] section by name. Raises EKeysError when the file or the key is
// missing; the message names the file and the key, never a value.
QString Value(const QString &name);

// The file that is (or would be) read: $PELVARO_KEYS_FILE, else keys.ini in the
// program folder.
QString KeysFilePath();

// Forgets what was read, so the next call reads the file again (tests only).
void ReloadForTests();

} // namespace pelvaro::Keys
