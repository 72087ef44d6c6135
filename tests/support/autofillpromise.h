#pragma once

// What an autofill run on a shipped product must keep, whatever it was asked:
// no picture area left empty while a picture of the folder waits, and as many
// pictures placed as the dialog promised.

#include <QString>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace pelvaro::test {

// count: pictures "bild00.jpg" … in the folder; sources: the file names on the
// pages after the run; placed: areas filled by the run; customerPicture: the
// customer had put "bild00.jpg" on a page before.
inline void ExpectAutofillKeptItsPromise(int count, int promised, int placed, int emptyAfter,
                                         const QSet<QString> &sources, bool customerPicture)
{
    QStringList waiting;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("bild%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        if (!sources.contains(name))
            waiting << name;
    }
    if (emptyAfter > 0) {
        EXPECT_TRUE(waiting.isEmpty()) << emptyAfter << " picture areas empty while these pictures wait: "
                                       << waiting.join(u',').toStdString();
    }
    if (customerPicture && promised == count) {
        // Every picture promised: the customer's own one is on its page already.
        EXPECT_TRUE(waiting.isEmpty()) << "promised all, left out " << waiting.join(u',').toStdString();
        EXPECT_TRUE(placed == promised || placed == promised - 1) << placed << " placed, " << promised << " promised";
    } else {
        EXPECT_EQ(placed, promised) << "pictures placed against the dialog's promise";
    }
}

} // namespace pelvaro::test
