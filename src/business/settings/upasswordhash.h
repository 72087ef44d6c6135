#pragma once

// Salted PBKDF2 hashes for the secrets the station compares against (the
// configuration password, the direct-print code). Stored form:
//   pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>

#include <QString>

namespace pelvaro::PasswordHash {

// A new hash with a fresh random salt. The empty text stays empty (no password).
QString Make(const QString &plain);
// True when the stored text is a hash of this form.
bool IsHash(const QString &stored);
// True when plain matches the stored hash. A stored text that is not a hash
// never matches (callers convert older plain values first).
bool Verify(const QString &plain, const QString &stored);

} // namespace pelvaro::PasswordHash
