// The upload queue "queue.xml" in the home directory.
#include "records_fixture.h"

#include "business/records/uauftragqueue.h"

namespace tst_queue {

using namespace pelvaro;
using namespace pelvaro::test;

// Checks the list of order ids that is kept in an XML file and shared by separate queue objects.
// Creating an object loads the file, and Add and Remove write their change back, so the tests
// compare several objects, the raw file and the current directory against each other.
class QueueTest : public RecordsTest
{
protected:
    QString QueueFile() const { return m_station.home() + QStringLiteral("/queue.xml"); }
};

QString ErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return ChainText(e);
    }
    return QString();
}

TEST_F(QueueTest, MissingFileIsAnEmptyQueueAndTheFirstAddCreatesIt)
{
    TAuftragQueue q;
    EXPECT_EQ(q.FileName(), QueueFile());
    EXPECT_EQ(q.GetCount(), 0);
    EXPECT_EQ(q.GetFirst(), QString());
    // Creating the object and asking it for data must not write the file; only the first Add does.
    EXPECT_FALSE(QFileInfo::exists(QueueFile()));
    q.Add("20260314101530");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(QueueFile().toUtf8().constData()));
    EXPECT_STREQ(doc.document_element().name(), "auftragqueue");
    EXPECT_STREQ(doc.document_element().child_value("auftrag"), "20260314101530");
}

TEST_F(QueueTest, DuplicatesCaseAndRemoval)
{
    TAuftragQueue q;
    q.Add("A1");
    q.Add("B2");
    q.Add("A1");
    EXPECT_EQ(q.GetCount(), 3);
    EXPECT_FALSE(q.Contains("a1"));
    // Removes just the first match: A1, B2, A1 becomes B2, A1.
    q.Remove("A1");
    EXPECT_EQ(q.Ids(), (QStringList{"B2", "A1"}));
    EXPECT_EQ(q.GetFirst(), "B2");
    EXPECT_TRUE(ErrorOf([&] { q.Remove("b2"); }).contains("Auftrag b2 not in Queue."));
    EXPECT_EQ(q.GetCount(), 2);
}

TEST_F(QueueTest, TwoQueueObjectsNeverUndoEachOthersChanges)
{
    TAuftragQueue first;
    TAuftragQueue second; // loaded the empty queue
    first.Add("1");
    second.Add("2");
    // This works only if a change starts from the file's current content: first never added "2"
    // itself, and second had loaded an empty list before "1" was added.
    first.Remove("2");
    EXPECT_EQ(TAuftragQueue().Ids(), (QStringList{"1"}));
}

TEST_F(QueueTest, ADamagedFileFailsTheCreationAndStaysAsItWas)
{
    QFile f(QueueFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<auftragqueue><auftrag>1</auf");
    // Closed so that the broken text is on disk before the queue reads it.
    f.close();
    EXPECT_FALSE(ErrorOf([] { TAuftragQueue q; }).isEmpty());
    QFile check(QueueFile());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("<auftragqueue><auftrag>1</auf"));
}

TEST_F(QueueTest, StationsStartedFromTwoDirectoriesShareOneQueue)
{
    ScratchDir a;
    ScratchDir b;
    // an older station left its queue in the directory it was started from
    a.write("queue.xml", "<?xml version=\"1.0\"?>\n<auftragqueue><auftrag>OLD1</auftrag></auftragqueue>");
    // The current directory belongs to the whole process, so it is put back at the end for later
    // tests.
    const QString start = QDir::currentPath();
    QDir::setCurrent(a.path());
    TAuftragQueue(); // takes the old queue over once
    TAuftragQueue().Add("X");
    QDir::setCurrent(b.path());
    EXPECT_EQ(TAuftragQueue().Ids(), (QStringList{"OLD1", "X"}));
    // Back where the old queue lay; a second takeover would list OLD1 twice.
    QDir::setCurrent(a.path());
    EXPECT_EQ(TAuftragQueue().Ids(), (QStringList{"OLD1", "X"})); // not taken over twice
    QDir::setCurrent(start);
    EXPECT_FALSE(QFileInfo::exists(a.file("queue.xml")));
    EXPECT_TRUE(QFileInfo::exists(a.file("queue.xml.moved")));
}

}  // namespace tst_queue
