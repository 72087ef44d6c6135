// Hashed passwords: a hash stored by an earlier version still verifies, a new
// hash verifies its own password only, and damaged records never verify.
#include "business/settings/upasswordhash.h"

#include <gtest/gtest.h>

namespace tst_passwordhash {

using namespace pelvaro;

// PBKDF2-HMAC-SHA-256 of "Kennwort äöü" with the salt "0123456789abcdef" in
// 20,000 rounds, as the station has stored it since hashing began.
const QString kStored = QStringLiteral(
    "pbkdf2-sha256$20000$MDEyMzQ1Njc4OWFiY2RlZg==$QtJ7HcVmUgG/w6QCzHrH68ERFW7aM+Ptu5nn3/wTHvo=");

TEST(PasswordHash, AStoredHashVerifiesItsPasswordOnly)
{
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("Kennwort äöü"), kStored));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("Kennwort aou"), kStored));
    EXPECT_FALSE(PasswordHash::Verify(QString(), kStored));
}

TEST(PasswordHash, ANewHashVerifiesItsPasswordAndIsSaltedAnew)
{
    const QString a = PasswordHash::Make(QStringLiteral("1234"));
    const QString b = PasswordHash::Make(QStringLiteral("1234"));
    EXPECT_TRUE(PasswordHash::IsHash(a));
    EXPECT_NE(a, b);
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("1234"), a));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("1234"), b));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("12345"), a));
    EXPECT_TRUE(PasswordHash::Make(QString()).isEmpty());
}

TEST(PasswordHash, DamagedRecordsNeverVerify)
{
    const QString damaged[] = {
        QStringLiteral("pbkdf2-sha256$0$MDEyMzQ1Njc4OWFiY2RlZg==$QtJ7HcVmUgG/w6QCzHrH68ERFW7aM+Ptu5nn3/wTHvo="),
        QStringLiteral("pbkdf2-sha256$-5$MDEyMzQ1Njc4OWFiY2RlZg==$QtJ7HcVmUgG/w6QCzHrH68ERFW7aM+Ptu5nn3/wTHvo="),
        QStringLiteral("pbkdf2-sha256$20000$MDEyMzQ1Njc4OWFiY2RlZg==$!!!"),
        QStringLiteral("pbkdf2-sha256$20000$MDEyMzQ1Njc4OWFiY2RlZg=="),
        QStringLiteral("Kennwort äöü"),
    };
    for (const QString &record : damaged)
        EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("Kennwort äöü"), record)) << record.toStdString();
}

} // namespace tst_passwordhash
