// Listing and cleaning the order archive, with junk folders beside good archives.
#include "records_fixture.h"

#include "business/records/uauftragarchivcleaner.h"
#include "business/records/uauftragarchivlister.h"
#include "business/records/uauftragexporter.h"
#include "business/records/uauftragqueue.h"
#include "system/ulogfile.h"

namespace tst_archivecleaner {

using namespace pelvaro;
using namespace pelvaro::test;

class CleanerTest : public RecordsTest
{
protected:
    // Archives an order at the given time; returns its archive id.
    QString ArchiveAt(const QDateTime &when, const QString &customer = QStringLiteral("Erika Meier"),
                      const QString &labNr = QString())
    {
        // The clock stays at this time afterwards, so a test that cleans must set m_now again
        // after its last archive.
        m_now = when;
        TAuftrag a;
        FillCustomer(a, customer);
        a.AuftragId = labNr;
        AddBild(a, "IMG_1.jpg");
        TAuftragExporter().Export(a, ArchivDir(), true);
        return a.ArchivId;
    }

    // Adds two kinds of junk: a folder without a zip, and an archive dated 2026-01-02 08:00 whose
    // zip is cut in half. It moves the clock as well, through ArchiveAt.
    void AddJunk()
    {
        QDir().mkpath(ArchivDir() + "/00000000000001"); // no zip
        const QString id = ArchiveAt(QDateTime(QDate(2026, 1, 2), QTime(8, 0)));
        const QString zip = ArchivDir() + u'/' + id + u'/' + id + ".zip";
        QFile f(zip);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray all = f.readAll();
        f.resize(all.size() / 2); // truncated
        m_truncated = id;
    }

    // Sorted by name, which for ids of the form yyyyMMddhhmmss is also the order in time.
    QStringList Folders() const { return QDir(ArchivDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    // Id of the cut archive, empty until AddJunk has run.
    QString m_truncated;
};

// Four folders exist but only two entries come back, in the order of their ids; the unreadable
// ones are left out without an error.
TEST_F(CleanerTest, ListerListsGoodArchivesBesideJunk)
{
    ArchiveAt(QDateTime(QDate(2026, 3, 1), QTime(9, 0)), "Meier", "123");
    AddJunk();
    ArchiveAt(QDateTime(QDate(2026, 3, 2), QTime(9, 0)), "Schulz");
    TAuftragArchivEntries entries;
    TAuftragArchivLister(ArchivDir()).List(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->Auftrag().Kunde().Name, "Meier");
    EXPECT_EQ(entries[0]->Auftrag().AuftragId, "123");
    EXPECT_EQ(entries[1]->Auftrag().Kunde().Name, "Schulz");
    EXPECT_EQ(entries[1]->FileName(), ArchivDir() + "/20260302090000/20260302090000.zip");
    EXPECT_TRUE(entries[1]->Date().isValid());
}

// Keeping one day on 2026-03-14 puts the limit at the start of the 13th, not 24 hours back. The
// archive of the 12th at 23:59:59 goes by one second, while the one of the 13th at 10:00 stays
// although it is 24 hours and 15 minutes old.
TEST_F(CleanerTest, OldArchivesGoUnlessQueuedJunkIsSkipped)
{
    const QString older = ArchiveAt(QDateTime(QDate(2026, 3, 12), QTime(23, 59, 59)));
    const QString queued = ArchiveAt(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    AddJunk(); // sorts first: junk before every good archive
    const QString yesterday = ArchiveAt(QDateTime(QDate(2026, 3, 13), QTime(10, 0)));
    const QString today = ArchiveAt(QDateTime(QDate(2026, 3, 14), QTime(8, 0)));
    // The temporary object is gone at once, yet the cleaner still sees the id, so the queue's
    // content lives outside the object.
    TAuftragQueue().Add(queued);
    m_now = QDateTime(QDate(2026, 3, 14), QTime(10, 15));

    std::vector<int> progress;
    TAuftragArchivCleaner().Clean(true, 1, ArchivDir(), [&](TAuftragArchivCleaner &c) { progress.push_back(c.Progress); });

    EXPECT_EQ(Folders(), (QStringList{"00000000000001", m_truncated, queued, yesterday, today}));
    EXPECT_FALSE(Folders().contains(older));
    EXPECT_EQ(progress.back(), 100);
    // Six folders stood there before cleaning, so junk and kept archives are reported as well as
    // the deleted one.
    EXPECT_EQ(progress.size(), 6u);

    const QStringList log = LogMessages(TLogFile::Instance().GetFileName());
    EXPECT_TRUE(log.contains("ArchivCleaner CompareDate 20260313000000"));
    EXPECT_TRUE(log.contains("Archiv " + queued + " nicht löschen, da noch in der Queue enthalten"));
    EXPECT_TRUE(log.contains("Löschen von Archiv " + older));
}

TEST_F(CleanerTest, NothingToDoWhenSwitchedOff)
{
    // Old enough for any limit used here, so it survives the first three calls only because each
    // has nothing to do: switched off, zero days, or a folder that does not exist.
    const QString old = ArchiveAt(QDateTime(QDate(2020, 1, 1), QTime(9, 0)));
    m_now = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
    TAuftragArchivCleaner().Clean(false, 1, ArchivDir());
    TAuftragArchivCleaner().Clean(true, 0, ArchivDir());
    TAuftragArchivCleaner().Clean(true, 1, ArchivDir() + "/missing");
    EXPECT_EQ(Folders(), QStringList{old});
    // the settings' own archive node ("%homedir%/archiv" in the demo settings)
    User().Archiv.Active = true;
    User().Archiv.KeepDays = 30;
    // Without arguments the values come from the user settings. The archive going now shows that
    // its age was never what kept it.
    TAuftragArchivCleaner().Clean();
    EXPECT_TRUE(Folders().isEmpty());
}

}  // namespace tst_archivecleaner
