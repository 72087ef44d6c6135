// The dealer directory "dealer.zip" and the head office id.

#include "business/log_capture.h"
#include "business/settings/tst_settingssupport.h"

#include "business/catalogue/uhaendlerrepository.h"
#include "system/uexception.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tst_catalogue_dealer {

using namespace pelvaro;
using namespace pelvaro::test;

// Builds dealer directories as XML text, packs them into a scratch archive and checks what the
// repository reads from them. Dealer() joins its arguments into one element without escaping, so
// they must already be valid XML text, and extra lands after the type. Loading happens in
// AfterConstruction, not in the constructor, so a test writes the archive first and then opens the
// repository. An archive written again later is picked up by the next lookup on the open
// repository.
QByteArray Dealer(const char *id, const char *zip, const char *type, const char *extra = "")
{
    return QByteArray("<dealer id=\"") + id + "\"><name>Foto " + id + "</name><street>Hauptstr. 1</street><zip>" + zip
           + "</zip><city>Dresden</city><type>" + type + "</type>" + extra + "</dealer>";
}

class DealerDirectory : public ::testing::Test
{
protected:
    // The archive keeps the same name, so a second call within a test replaces the file that an
    // open repository was loaded from.
    void Write(const QByteArray &xml) { PackEntry(m_dir.file("dealer.zip"), "dealer.xml", xml); }
    std::unique_ptr<THaendlerRepository> Open()
    {
        auto repo = std::make_unique<THaendlerRepository>(m_dir.path() + '/');
        repo->AfterConstruction();
        return repo;
    }

    TestKeys m_keys;
    ScratchDir m_dir;
};

TEST_F(DealerDirectory, ReadsDealersAndHeadOffice)
{
    Write("<haendler version=\"3\"><zentrale>12</zentrale><dealers>" + Dealer("4711", "01067", "S", "<name2>Filiale Nord</name2>")
          + Dealer("815", "0815", "V") + Dealer("9", "A-1010", "X") + Dealer("10", " .-0042", "s")
          + "</dealers></haendler>");
    auto repo = Open();
    EXPECT_EQ(repo->GetVersion(), "3");
    // The head office id is read as a plain number and need not belong to a listed dealer: 12 is
    // none of the four ids above.
    EXPECT_EQ(repo->GetZentrale().Id, 12);
    ASSERT_EQ(repo->Count(), 4);

    struct Case { int id; const char *zip; bool notS; bool v; const char *name2; };
    // Leading zeros go, so "01067" becomes "1067". NotS is an exact comparison with "S", and V is
    // set for "V" alone, so "X" gives NotS without V.
    const Case cases[] = {
        {4711, "1067", false, false, "Filiale Nord"},
        {815, "815", true, true, ""},
        {9, "A-1010", true, false, ""},    // begins with a letter: unchanged
        {10, "42", true, false, ""},       // blanks and punctuation go too; "s" is not "S"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const auto dealer = repo->FindHaendler(c.id);
        ASSERT_NE(dealer, nullptr);
        EXPECT_EQ(dealer->Zip, c.zip);
        EXPECT_EQ(dealer->NotS, c.notS);
        EXPECT_EQ(dealer->V, c.v);
        EXPECT_EQ(dealer->Name2, c.name2);
        EXPECT_EQ(dealer->City, "Dresden");
    }
    EXPECT_EQ(repo->FindHaendler(1), nullptr);
}

TEST_F(DealerDirectory, WithoutHeadOfficeAndWithoutFile)
{
    // An empty dealers element is enough to load, and without zentrale the head office id is -1.
    Write("<haendler><dealers/></haendler>");
    EXPECT_EQ(Open()->GetZentrale().Id, -1);

    ScratchDir empty;
    THaendlerRepository none(empty.path() + '/');
    // A missing archive does not raise: the directory is simply empty and lookups give null.
    none.AfterConstruction();
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.FindHaendler(4711), nullptr);
}

TEST_F(DealerDirectory, BrokenFilesFailToLoad)
{
    LogCapture log;
    struct Case { QByteArray xml; const char *inner; };
    // Ids must fit 32 bits before they are narrowed: a head office of -4294967295 would otherwise
    // wrap round to 1.
    const Case cases[] = {
        {"<haendler/>", "Element dealers not found in haendler"},
        {"<haendler><dealers>" + Dealer("x1", "1", "S") + "</dealers></haendler>", "'x1' is not a valid integer value"},
        // 2^32 + 4711 must not turn into dealer 4711
        {"<haendler><dealers>" + Dealer("4294971007", "1", "S") + "</dealers></haendler>",
         "'4294971007' is not a valid integer value"},
        {"<haendler><zentrale>-4294967295</zentrale><dealers/></haendler>", "'-4294967295' is not a valid integer value"},
        {"<haendler><dealers><dealer id=\"1\"><name>A</name></dealer></dealers></haendler>", "Child street not found"},
        {"<haendler><dealers><dealer><name>A</name></dealer></dealers></haendler>", "Attribute id of dealer not found"},
    };
    for (const auto &c : cases) {
        Write(c.xml);
        THaendlerRepository repo(m_dir.path() + '/');
        try {
            // Only the load stands inside the try block, so an exception from the constructor
            // would not pass for the expected one.
            repo.AfterConstruction();
            ADD_FAILURE() << c.inner;
        } catch (const ApplicationException &e) {
            EXPECT_EQ(e.Message(), "THaendlerRepository.AfterConstruction");
            // The outer message names the failing method; the cause is the last of the inner
            // messages.
            EXPECT_EQ(e.InnerMessages().back().message, QString::fromUtf8(c.inner));
        }
    }
}

TEST_F(DealerDirectory, ReloadsWhenReplacedAndNeverSaves)
{
    Write("<haendler><dealers>" + Dealer("1", "1", "S") + "</dealers></haendler>");
    auto repo = Open();
    EXPECT_EQ(repo->FindHaendler(2), nullptr);
    Write("<haendler><dealers>" + Dealer("1", "1", "S") + Dealer("2", "2", "V") + "</dealers></haendler>");
    // No reload is called here: the lookup itself notices the replaced archive and reads it before
    // answering.
    ASSERT_NE(repo->FindHaendler(2), nullptr);
    try {
        repo->Save();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "THaendlerRepository.Save: Unsupported Method");
    }
}

}  // namespace tst_catalogue_dealer
