/*
 * Turns a plain text into a self-describing hash string and checks entered text against one. Make
 * draws a salt and calls derive; Verify reads salt and iteration count back from the stored text,
 * repeats derive and compares the bytes.
 */
#include "upasswordhash.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

namespace pelvaro::PasswordHash {

namespace {
const QString kPrefix = QStringLiteral("pbkdf2-sha256$");
// Applies to new hashes only; existing ones carry their own count, so this can change without
// making them fail.
constexpr int kIterations = 20000;
// The length is not stored, and Verify compares sizes too, so another value here would make every
// existing hash fail.
constexpr int kKeyLength = 32;

// PBKDF2 with HMAC-SHA-256; empty when the library refuses the parameters.
QByteArray derive(const QString &plain, const QByteArray &salt, int iterations)
{
    const QByteArray password = plain.toUtf8();
    QByteArray key(kKeyLength, '\0');
    if (iterations <= 0
        || PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                             reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                             EVP_sha256(), kKeyLength, reinterpret_cast<unsigned char *>(key.data()))
            != 1)
        return QByteArray();
    return key;
}

// Same length and bytes, without an early exit.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QString Make(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    QByteArray salt(16, '\0');
    // The range is 16 bytes seen as four 32-bit words, hence the two casts.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                         reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    return kPrefix + QString::number(kIterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
        + QString::fromLatin1(derive(plain, salt, kIterations).toBase64());
}

bool IsHash(const QString &stored)
{
    if (!stored.startsWith(kPrefix))
        return false;
    // Base64 has no '$', so a proper text splits into exactly three parts. Empty parts are kept by
    // split, so "20000$$x" also gives three and fails on its empty salt.
    const QStringList parts = stored.mid(kPrefix.size()).split(u'$');
    bool ok = false;
    return parts.size() == 3 && parts[0].toInt(&ok) > 0 && ok && !parts[1].isEmpty() && !parts[2].isEmpty();
}

bool Verify(const QString &plain, const QString &stored)
{
    if (!IsHash(stored))
        return false;
    // IsHash has already proved three parts and a positive count, so indexing is in range here.
    const QStringList parts = stored.mid(kPrefix.size()).split(u'$');
    const int iterations = parts[0].toInt();
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray derived = derive(plain, salt, iterations);
    return !derived.isEmpty() && constantTimeEquals(derived, expected);
}

} // namespace pelvaro::PasswordHash
