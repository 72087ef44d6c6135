// Splitting an order over discs.
#include "records_fixture.h"

#include "business/records/uauftragcdqueuebuilder.h"

namespace tst_discsplit {

using namespace pelvaro;
using namespace pelvaro::test;

// Checks how an order's lines are dealt out over discs of a given capacity in megabytes, using
// files whose sizes are multiples of this constant or a single byte. A table of orders runs
// through the builder, and the fixture's helpers create the pictures and turn the resulting discs
// into lists of names to compare. A second test covers missing and oversize files, where the
// builder must raise and leave the disc list empty.
constexpr std::int64_t MB = TAuftragCdQueueBuilder::kBytesPerMB;

class DiscSplitTest : public RecordsTest
{
protected:
    // A picture of the given size in the working folder (sparse).
    TAuftragPositionBild *AddSized(TAuftrag &a, const QString &name, std::int64_t size)
    {
        QFile f(WorkDir() + u'/' + name);
        // A file that already exists keeps its old size, so the size counts only at the first use
        // of a name. Cases in one test must therefore use different names.
        if (!f.exists()) {
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            EXPECT_TRUE(f.resize(size));
            f.close();
        }
        return AddBild(a, name);
    }

    // File names of each disc's picture and data lines, and the count of plain lines.
    static std::vector<QStringList> Layout(const TAuftragCdQueueBuilder::TDiscOrders &discs)
    {
        std::vector<QStringList> out;
        for (const auto &d : discs) {
            QStringList names;
            for (const TAuftragEintragPtr &e : d->Positionen()) {
                // The plain type is tried last, so a line that also matches a more specific type
                // gets that type's label. A line of none of these types adds no name.
                if (const auto *b = dynamic_cast<const TAuftragPositionBild *>(e.get()))
                    names << b->Filename;
                else if (const auto *c = dynamic_cast<const TAuftragPositionCdFile *>(e.get()))
                    names << "cd:" + c->FileName;
                else if (const auto *p = dynamic_cast<const TAuftragPosition *>(e.get()))
                    names << "plain:" + p->ArtikelNr;
            }
            out.push_back(names);
        }
        return out;
    }
};

// Returns the message of a standard exception raised by f, or an empty string when f ends
// normally.
QString ErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return ExceptionMessage(e);
    }
    return QString();
}

TEST_F(DiscSplitTest, Table)
{
    struct Case
    {
        const char *name;
        std::function<void(TAuftrag &)> fill;
        std::int64_t capacity;
        std::vector<QStringList> expected;
    };
    const std::vector<Case> cases = {
        {"one disc with voucher and free text",
         [this](TAuftrag &a) {
             AddSized(a, "a.jpg", MB);
             // Added second, but expected first on the disc, ahead of both pictures.
             AddPlain(a, "999", -2);
             AddSized(a, "b.jpg", MB);
         },
         10, {{"plain:999", "a.jpg", "b.jpg"}}},
        {"reaching the capacity exactly starts a new disc",
         [this](TAuftrag &a) {
             // 3 MB + 2 MB equals the capacity of 5, so d.jpg opens disc two. There 2 MB and one
             // byte stay below the limit and e.jpg fits.
             AddSized(a, "c.jpg", 3 * MB);
             AddSized(a, "d.jpg", 2 * MB);
             AddSized(a, "e.jpg", 1);
         },
         5, {{"c.jpg"}, {"d.jpg", "e.jpg"}}},
        {"two lines on one file count it twice",
         [this](TAuftrag &a) {
             AddSized(a, "f.jpg", 2 * MB);
             AddSized(a, "f.jpg", 2 * MB);
         },
         4, {{"f.jpg"}, {"f.jpg"}}},
        {"data lines of a normal order stay off every disc",
         [this](TAuftrag &a) {
             AddSized(a, "g.jpg", MB);
             auto line = std::make_unique<TAuftragPositionCdFile>();
             line->Directory = WorkDir();
             line->FileName = "g.jpg";
             a.AddPosition(std::move(line));
         },
         10, {{"g.jpg"}}},
        {"data lines of a whole-disc order count",
         [this](TAuftrag &a) {
             // With CdOnly set the data line counts: 3 MB + 3 MB passes 4, so it gets a disc of
             // its own.
             a.CdOnly = true;
             AddSized(a, "h.jpg", 3 * MB);
             auto line = std::make_unique<TAuftragPositionCdFile>();
             line->Directory = WorkDir() + '/';
             line->FileName = "h.jpg";
             a.AddPosition(std::move(line));
         },
         4, {{"h.jpg"}, {"cd:h.jpg"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAuftrag a;
        FillCustomer(a);
        a.AuftragId = "77";
        a.Gutschein().Code = "WERT5";
        c.fill(a);
        const int linesBefore = a.PositionCount();
        TAuftragCdQueueBuilder::TDiscOrders discs;
        // If this entry survived, Layout would report one extra, empty disc.
        discs.push_back(std::make_unique<TAuftrag>()); // cleared first
        TAuftragCdQueueBuilder().Build(a, discs, c.capacity);
        EXPECT_EQ(Layout(discs), c.expected);
        ASSERT_FALSE(discs.empty());
        EXPECT_EQ(discs[0]->Gutschein().Code, "WERT5");
        for (std::size_t i = 1; i < discs.size(); ++i)
            EXPECT_FALSE(discs[i]->HasGutschein());
        for (const auto &d : discs) {
            EXPECT_EQ(d->AuftragId, "77");
            EXPECT_EQ(d->Kunde().Name, "Erika Meier");
            for (const TAuftragEintragPtr &e : d->Positionen())
                for (const TAuftragEintragPtr &own : a.Positionen())
                    EXPECT_NE(e.get(), own.get()); // copies, not the order's lines
        }
        EXPECT_EQ(a.PositionCount(), linesBefore);
    }
}

TEST_F(DiscSplitTest, MissingAndOversizeFilesAreRefusedBeforeAnyDisc)
{
    struct Case
    {
        const char *name;
        std::int64_t size; // -1: missing
        QString error;
    };
    // A 5 MB file on a 5 MB disc already counts as too big, the same limit that starts a new disc
    // in the table.
    for (const Case &c : std::vector<Case>{{"missing", -1, "ist nicht vorhanden."},
                                           {"alone fills the disc", 5 * MB, "ist zu groß für einen Datenträger."}}) {
        SCOPED_TRACE(c.name);
        TAuftrag a;
        AddSized(a, "ok.jpg", MB);
        const QString name = QStringLiteral("%1.jpg").arg(c.name);
        if (c.size < 0) {
            AddBild(a, name);
            // Removed after AddBild, so the file is absent whatever that call left in the folder.
            QFile::remove(WorkDir() + u'/' + name);
        } else {
            AddSized(a, name, c.size);
        }
        TAuftragCdQueueBuilder::TDiscOrders discs;
        const QString error = ErrorOf([&] { TAuftragCdQueueBuilder().Build(a, discs, 5); });
        EXPECT_EQ(error, "Die Datei " + WorkDir() + u'/' + name + ' ' + c.error);
        // ok.jpg comes first and would fit, so an empty list shows that no disc is handed over
        // before the bad file is found.
        EXPECT_TRUE(discs.empty());
    }
}

}  // namespace tst_discsplit
