// What the station's start does with the order in progress of the last run
// (the temp folder: pictures and print files taken into the cart): after a
// normal end it is emptied for the next customer; after an abnormal end or a
// stop from outside (a shutdown at closing time with a customer mid-order) it
// goes whole into a dated folder under "recovered" for the dealer. When it
// cannot go there and the record of folders that must stay cannot be written
// either, no later start empties it.

#include "demostation.h"

#include "business/workdir/ustationrecovery.h"
#include "system/files/ufiletools.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace tst_orderfilesatstart {

using namespace pelvaro;
using namespace pelvaro::test;

class OrderFilesAtStart : public DemoStationTest
{
protected:
    // Twelve print files of the cart in the temp folder of a station that
    // then ends as `end` says: "normal", "stopped" or "abnormal".
    void prepare(const QString &end)
    {
        start();
        m_temp = QDir::cleanPath(TApplicationSettings::Instance().GetTempDirectory());
        m_work = QFileInfo(m_temp).path();
        for (int i = 1; i <= 12; ++i)
            ASSERT_TRUE(WriteFile(QStringLiteral("%1/%2-IMG_%2.JPG").arg(m_temp).arg(i, 4, 10, QChar(u'0')),
                                  QByteArray("print ") + QByteArray::number(i)));
        if (end != u"normal")
            TStationRecovery::MarkRunning();
        if (end == u"stopped")
            TStationRecovery::MarkStopped();
        stopStation();
    }

    QStringList prints() const
    {
        QStringList names;
        for (int i = 1; i <= 12; ++i)
            names << QStringLiteral("%1-IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
        names.sort();
        return names;
    }

    // The folders below the working folder whose names start so.
    QStringList folders(const QString &prefix) const
    {
        return QDir(m_work).entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QString m_temp;
    QString m_work;
};

TEST_F(OrderFilesAtStart, KeptForTheDealerAfterAStopOrAnAbnormalEndEmptiedAfterANormalOne)
{
    const struct
    {
        const char *end;
        bool kept;
    } cases[] = {{"normal", false}, {"stopped", true}, {"abnormal", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.end);
        prepare(QString::fromLatin1(c.end));
        start();
        const QString recovered = TStationRecovery::RecoveredRoot();
        // The next customer's order starts empty in every case.
        EXPECT_TRUE(QFileInfo(m_temp).isDir());
        EXPECT_TRUE(FilesBelow(m_temp).isEmpty()) << FilesBelow(m_temp).join(u' ').toStdString();
        const QStringList kept = QDir(recovered).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (c.kept) {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(FilesBelow(recovered + u'/' + kept.front() + QStringLiteral("/temp")), prints());
        } else {
            EXPECT_TRUE(kept.isEmpty()) << kept.join(u' ').toStdString();
        }
        stopStation();
        if (QFileInfo::exists(recovered)) {
            TFileTools::AddDeletableRoot(recovered);
            ASSERT_TRUE(TFileTools::DeleteDirectory(recovered));
            TFileTools::RemoveDeletableRoot(recovered);
        }
        QFile::remove(TStationRecovery::MarkerPath());
    }
}

// The dated folder cannot be made ("recovered" is a file) and the record of
// folders that must stay cannot be written (its place lies in a folder that
// does not exist): the order's folder is set aside beside the temp folder,
// where neither this start nor a later one empties it.
TEST_F(OrderFilesAtStart, WithoutItsRecordTheOrderThatMustStayIsSetAsideWhereNoStartEmptiesIt)
{
    prepare(QStringLiteral("abnormal"));
    ASSERT_TRUE(WriteFile(m_work + QStringLiteral("/recovered"), "not a folder"));
    TStationRecovery::SetMustStayPath(m_dir->file(QStringLiteral("missing/station.muststay")));
    const auto restore = qScopeGuard([] { TStationRecovery::SetMustStayPath(QString()); });

    start();
    EXPECT_TRUE(FilesBelow(m_temp).isEmpty()) << FilesBelow(m_temp).join(u' ').toStdString();
    QStringList aside = folders(QStringLiteral("temp.kept-"));
    ASSERT_EQ(aside.size(), 1) << logText().right(3000).toStdString();
    EXPECT_EQ(FilesBelow(m_work + u'/' + aside.front()), prints());
    EXPECT_FALSE(TStationRecovery::TempMustStay());
    // The run ends normally; the next two starts leave it where it is.
    m_startup->EndWatchedRun();
    stopStation();
    for (int i = 0; i < 2; ++i) {
        start();
        stopStation();
    }
    aside = folders(QStringLiteral("temp.kept-"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(FilesBelow(m_work + u'/' + aside.front()), prints());
}

} // namespace tst_orderfilesatstart
