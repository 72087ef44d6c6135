/*
 * Checks how images are spread over a project's pages by orientation, written as strings in which
 * Q is a landscape image, H a portrait one and * takes either. A layout offers one letter per
 * image slot; the finder turns layouts into candidate patterns, scores stretches of the image
 * string against them and builds a list of pages that further steps split or swap. The side
 * builders do this for picture files and return mappings from page to layout and file names.
 * Equally good layouts are settled through a process-wide random source, so ScriptedPicks must
 * stand before a run whose picks matter. Patterns refer to layouts by pointer, so layouts are
 * declared first and outlive them.
 */
#include "plugin/common/autofill/upluginautofillimagenumbers.h"
#include "plugin/common/autofill/upluginautofillpagelayoutfinder.h"
#include "plugin/common/autofill/upluginautofillpagelayoutsidebuilder.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/urandomservice.h"

#include <QImage>
#include <gtest/gtest.h>

namespace tst_pluginautofillmatching {

using namespace pelvaro;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os) { *os << list.join(QLatin1Char('|')).toStdString(); }
QT_END_NAMESPACE

namespace {

// Scripts the random picks: each call takes the next index (0 when the script is done).
class ScriptedPicks
{
public:
    // The lambda captures this, so the object must stay where it was built while it is installed.
    // A scripted pick at or above the offered range turns into 0, which keeps a script written for
    // more ties from choosing past the end.
    explicit ScriptedPicks(QList<int> picks = {})
        : m_picks(std::move(picks))
    {
        Services::SetRandomSource([this](int range) {
            m_ranges << range;
            const int pick = m_picks.isEmpty() ? 0 : m_picks.takeFirst();
            return pick < range ? pick : 0;
        });
    }
    // Takes the lambda out again before the object it points to is gone; a later test that draws a
    // random number would otherwise call into a destroyed object.
    ~ScriptedPicks() { Services::SetRandomSource(nullptr); }
    QList<int> Ranges() const { return m_ranges; }

private:
    // Consumed from the front, one entry per random call, so what is left here is the part of the
    // script not yet played.
    QList<int> m_picks;
    // One entry per random call in call order. The range is the number of tied layouts, so a test
    // can read from it how many candidates were still equal at each page.
    QList<int> m_ranges;
};

// The letters in autofillId stand for the image slots: "QQH" is a layout of three images. No areas
// are added, so a test that needs real slots or text areas adds them itself.
std::unique_ptr<TPluginProjektPageLayout> MakeLayout(const QString &id, const QString &autofillId)
{
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->Id = id;
    layout->AutofillId = autofillId;
    return layout;
}

// A layout whose image areas have the given sizes (width, height).
std::unique_ptr<TPluginProjektPageLayout> MakeAreaLayout(const QString &id, const QList<QSize> &areas)
{
    // The letters stay empty on purpose of the setup: the builder that keeps existing layouts gets
    // its slots from the areas, a 40 x 30 area counting as a landscape slot.
    auto layout = MakeLayout(id, QString());
    for (const QSize &size : areas) {
        auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        area->Width = size.width();
        area->Height = size.height();
        layout->AddArea(std::move(area), false);
    }
    return layout;
}

// Returns a copy of a pattern rather than the one first built, so the tests using this helper also
// run through the copy constructor; layout, letters and prefix have to survive it. The layout is
// passed on by address and must outlive the result.
TPluginAutofillPageLayoutPattern Pattern(const TPluginProjektPageLayout &layout, const QString &text,
                                         const QString &prefix = QString())
{
    TPluginAutofillPageLayoutPattern pattern(&layout, text, prefix);
    return TPluginAutofillPageLayoutPattern(pattern);
}

// Reads a list of pages or candidates in its own order, so a comparison checks the order along
// with the letters. For a finished page Text holds the images placed on it, for a candidate the
// slots it offers.
QStringList Letters(const TPluginAutofillPageLayoutPatternList &list)
{
    QStringList texts;
    for (const auto &p : list)
        texts << p->Text;
    return texts;
}

// Goes through the layout pointer of each pattern, so the layouts must still be alive when a
// result is compared.
QStringList Ids(const TPluginAutofillPageLayoutPatternList &list)
{
    QStringList ids;
    for (const auto &p : list)
        ids << p->Layout->Id;
    return ids;
}

// Builds the candidates with a finder at its default settings for a landscape page of 300 x 200.
// The finder is a temporary and may go; the layouts may not, since the candidates point to them.
TPluginAutofillPageLayoutPatternList Candidates(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts)
{
    TPluginAutofillPageLayoutPatternList candidates;
    TPluginAutofillPageLayoutPatternFinder().BuildPatterns(layouts, 300, 200, candidates);
    return candidates;
}

// Image files of the given orientation letters: "Q" 40 x 30, "H" 30 x 40, "S" square (portrait).
class ImageFolder
{
public:
    // Writes real PNG files because the builders get nothing but a path and must find the
    // orientation in the picture itself. A letter other than Q or S gives a portrait image, and
    // the position in the string is the index that Name and Names expect.
    explicit ImageFolder(const QString &letters)
    {
        for (int i = 0; i < letters.size(); ++i) {
            QSize size(30, 40);
            if (letters[i] == QLatin1Char('Q'))
                size = QSize(40, 30);
            else if (letters[i] == QLatin1Char('S'))
                size = QSize(30, 30);
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::gray);
            const QString path = m_dir.file(QStringLiteral("img%1.png").arg(i, 3, 10, QLatin1Char('0')));
            image.save(path);
            auto file = std::make_unique<TPluginAutofillSourceFile>();
            file->Path = path;
            Files.push_back(std::move(file));
        }
    }
    QString Name(int i) const { return Files[i]->Path; }
    QStringList Names(const QList<int> &indexes) const
    {
        QStringList names;
        for (int i : indexes)
            names << Name(i);
        return names;
    }

    // The order in this list is the order in which images are placed. It is open to the tests so
    // that they can slip further files in between; Name and Names then count the inserted ones
    // too.
    std::vector<std::unique_ptr<TPluginAutofillSourceFile>> Files;

private:
    test::ScratchDir m_dir;
};

} // namespace

// The score is the share of the pattern's slots whose letter is matched, in per cent. "QHQ"
// against "QQ*" matches the first slot and the open last one: 2 of 3 gives 66.7, shown as 67. A
// prefix that the first image does not match gives 0 even when the other slots fit, and an empty
// image string scores 0 before any division by the pattern's length.
TEST(AutofillPattern, ScoresImageStringsAgainstPatterns)
{
    struct Case
    {
        const char *image;
        const char *pattern;
        // The leading letter of the pattern that belongs to the background image; empty when the
        // pattern has no background slot.
        const char *prefix;
        int score;
    } cases[] = {
        {"QHQ", "QQ*", "", 67},
        {"QQQ", "HQQ", "H", 0},       // the background image must be portrait
        {"HQQ", "HQQ", "H", 100},
        {"QQQ", "*QQ", "*", 100},     // a square page takes either
        {"QHHHHHHH", "QQQQQQQQ", "", 12}, // 12.5 goes to the even neighbour
        {"QQQHHHHH", "QQQQQQQQ", "", 38}, // 37.5 likewise
        {"QH", "QHQ", "", 67},        // padded with "-", which only "*" takes
        {"QH", "QH*", "", 100},
        {"", "", "", 0},
        {"", "HQ", "H", 0},
    };
    // The layout's own two letters differ from most patterns in the table, which shows that
    // CalcMatchingPoints measures against the text given to the constructor and not against
    // AutofillId.
    auto layout = MakeLayout("L", "QQ");
    for (const auto &c : cases) {
        TPluginAutofillPageLayoutPattern pattern(layout.get(), c.pattern, c.prefix);
        EXPECT_EQ(pattern.CalcMatchingPoints(c.image), c.score) << c.image << " / " << c.pattern;
        // The result is also kept in the pattern, where ranking and comparing pages read it later.
        EXPECT_EQ(pattern.Score, c.score);
    }
}

// A short image string is padded, a long one raises: "QQQ" has no third slot in "QQ". Callers must
// therefore cut the image string to the pattern's length before scoring.
TEST(AutofillPattern, ImageStringLongerThanPatternIsRefused)
{
    auto layout = MakeLayout("L", "QQ");
    TPluginAutofillPageLayoutPattern pattern(layout.get(), "QQ", "");
    EXPECT_THROW(pattern.CalcMatchingPoints("QQQ"), ApplicationException);
}

// Here the roles are reversed: Text holds the images on the page and the slots come from the
// layout's AutofillId. Two of the four slots match, hence 50. The padding must not get into Text,
// because its length also says how many images the page holds.
TEST(AutofillPattern, RecalcScoreKeepsTheLetters)
{
    auto layout = MakeLayout("L", "QQQQ");
    TPluginAutofillPageLayoutPattern page(layout.get(), "QQH", "");
    EXPECT_EQ(page.RecalcScore(), 50); // QQH- against QQQQ
    EXPECT_EQ(page.Text, "QQH");
}

// Without a filter the candidates are the single-sided layouts that have letters, sorted by
// length. With background images on, a layout marked for them is offered twice: as it is, and with
// one more slot in front whose letter follows the page's shape. For "HHH" that gives "QHHH" on 300
// x 200, "HHHH" on 200 x 300 and "*HHH" on a square page.
TEST(AutofillFinder, CandidatesFollowFiltersLongestFirst)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(MakeLayout("two", "QQ"));
    layouts.push_back(MakeLayout("none", ""));
    layouts.push_back(MakeLayout("bg", "HHH"));
    layouts.back()->AutofillImageAsBackground = true;
    layouts.push_back(MakeLayout("spread", "QQQQQQ"));
    // With six letters this would lead each unfiltered list; being double-sided it must not turn
    // up in any case below.
    layouts.back()->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    layouts.push_back(MakeLayout("text", "Q"));
    // One layout serves both text filters: the flag makes it the sole one left when file names are
    // needed as text, and the text area added next makes it the one that drops out when text areas
    // are unwanted.
    layouts.back()->AutofillFilenameAsText = true;
    layouts.back()->AddArea(std::make_unique<TPluginProjektPageLayoutTextArea>(), false);

    struct Case
    {
        bool background;
        // 0 means no fixed count. Otherwise a pattern must have exactly this length, with a
        // background slot counted in: 4 is reached by "HHH" with its prefix, 3 by "HHH" without
        // it.
        int fixed;
        // 0 means no limit. The limit applies to the length including a background slot, so at 3
        // the plain "HHH" stays and its four-letter form goes.
        int max;
        bool needsText;
        bool noText;
        int width, height;
        QStringList texts;
    } cases[] = {
        {false, 0, 0, false, false, 300, 200, {"HHH", "QQ", "Q"}},
        {true, 0, 0, false, false, 300, 200, {"QHHH", "HHH", "QQ", "Q"}},
        {true, 0, 0, false, false, 200, 300, {"HHHH", "HHH", "QQ", "Q"}},
        {true, 0, 0, false, false, 200, 200, {"*HHH", "HHH", "QQ", "Q"}},
        {true, 0, 3, false, false, 300, 200, {"HHH", "QQ", "Q"}},  // the prefix would exceed the maximum
        {true, 4, 0, false, false, 300, 200, {"QHHH"}},
        {true, 3, 0, false, false, 300, 200, {"HHH"}},             // no prefix once the id is long enough
        {false, 0, 0, true, false, 300, 200, {"Q"}},
        {false, 0, 0, false, true, 300, 200, {"HHH", "QQ"}},
    };
    for (const auto &c : cases) {
        TPluginAutofillPageLayoutPatternFinder finder;
        finder.ImagesAsBackground = c.background;
        finder.FixedCount = c.fixed;
        finder.MaxPerPage = c.max;
        finder.FilenameAsTextRequired = c.needsText;
        finder.NoTextAreaLayouts = c.noText;
        TPluginAutofillPageLayoutPatternList candidates;
        finder.BuildPatterns(layouts, c.width, c.height, candidates);
        EXPECT_EQ(Letters(candidates), c.texts) << c.fixed << " " << c.max << " " << c.width << "x" << c.height;
    }
}

// The number passed after the candidates is the least number of slots a page should have. If no
// candidate reaches it, the longest ones are used; if those need more images than are left,
// shorter ones come back. That way a ranking is found as long as a candidate fits at all.
TEST(AutofillFinder, RankingAsksForTheLongestWhenNoneIsLongEnough)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(MakeLayout("a3", "QQQ"));
    layouts.push_back(MakeLayout("b3", "HHH"));
    layouts.push_back(MakeLayout("c2", "QQ"));
    layouts.push_back(MakeLayout("d1", "Q"));
    const auto candidates = Candidates(layouts);
    TPluginAutofillPageLayoutPatternFinder finder;
    // Plain pointers that own nothing: the patterns belong to the candidate list, which has to
    // stay alive. FindMatching replaces the former contents, so the list can be used again for the
    // next call.
    QList<TPluginAutofillPageLayoutPattern *> ranked;
    QList<TPluginAutofillPageLayoutPattern *> ties;
    // 10 images on 3 pages ask for 4 letters a page: only the longest are ranked.
    finder.FindMatching("QQQQQQQQQQ", candidates, 4, true, false, ranked);
    ASSERT_EQ(ranked.size(), 2);
    EXPECT_EQ(ranked[0]->Layout->Id, "a3");
    EXPECT_EQ(ranked[0]->Score, 100);
    EXPECT_EQ(ranked[1]->Score, 0);
    // Equal scores: the longest first, or with the shorter-first flag the shortest.
    finder.FindMatching("QQQ", candidates, 1, true, false, ranked);
    // Three layouts score 100 for "QQQ", as each is measured on as many images as it has slots:
    // a3, c2 and d1. Still one comes back, because a tie needs the same length as well as the same
    // score.
    TPluginAutofillPageLayoutAbstractFinder::GetTopTies(ranked, ties);
    ASSERT_EQ(ties.size(), 1);
    EXPECT_EQ(ties[0]->Layout->Id, "a3");
    finder.FindMatching("QQQ", candidates, 1, true, true, ranked);
    TPluginAutofillPageLayoutAbstractFinder::GetTopTies(ranked, ties);
    ASSERT_EQ(ties.size(), 1);
    EXPECT_EQ(ties[0]->Layout->Id, "d1");
    // Too long for the images left: dropped unless nothing else is left.
    finder.FindMatching("Q", candidates, 3, true, false, ranked);
    ASSERT_EQ(ranked.size(), 1);
    EXPECT_EQ(ranked[0]->Layout->Id, "d1");
}

// Five images on three pages ask for two a page. "QQ" fits q1 and q2 equally, "HH" fits h best,
// and the last "Q" is padded to "Q-", which scores 50 on "QQ" and 100 on "Q*".
TEST(AutofillFinder, FirstRunPicksAmongTiesAndUsesEveryImage)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(MakeLayout("q1", "QQ"));
    layouts.push_back(MakeLayout("q2", "Q*"));
    layouts.push_back(MakeLayout("h", "HH"));
    const auto candidates = Candidates(layouts);
    // The 1 takes the second of the two layouts tied on the first page, which is q2. The later
    // pages have a single best layout, so their picks of 0 change nothing.
    ScriptedPicks picks({1, 0, 0});
    TPluginAutofillPageLayoutPatternFinder finder;
    TPluginAutofillPageLayoutPatternList result;
    finder.ApplyLayouts("QQHHQ", candidates, result, 5, 3, false, false);
    EXPECT_EQ(Letters(result), QStringList({"QQ", "HH", "Q"}));
    // The single image left fits only the layout with an open slot.
    EXPECT_EQ(Ids(result), QStringList({"q2", "h", "q2"}));
    // The source is asked even when just one layout is left, once per page. A change in the number
    // of calls would shift a longer script against its pages.
    EXPECT_EQ(picks.Ranges(), QList<int>({2, 1, 1}));
}

// Eight images on two pages ask for four a page, but the longest layout takes three. After "QQQ"
// twice the page count is used up with two images left, and they get a third page. ApplyLayouts
// may thus return more pages than asked; no image is lost here, and cutting to the page count is
// left to the side builder.
TEST(AutofillFinder, CountingDownPastTheLastPageTakesTheRestAsOnePage)
{
    // A page of 8 whose shorter layouts hold 3 runs out of pages while images remain.
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(MakeLayout("three", "QQQ"));
    layouts.push_back(MakeLayout("two", "QQ"));
    const auto candidates = Candidates(layouts);
    ScriptedPicks picks;
    TPluginAutofillPageLayoutPatternFinder finder;
    TPluginAutofillPageLayoutPatternList result;
    finder.ApplyLayouts("QQQQQQQQ", candidates, result, 8, 2, true, true);
    EXPECT_EQ(Letters(result).join(""), "QQQQQQQQ");
    EXPECT_EQ(Letters(result), QStringList({"QQQ", "QQQ", "QQ"}));
    // No page at all is taken as one page as well.
    result.clear();
    finder.ApplyLayouts("QQQQQ", candidates, result, 5, 0, false, false);
    EXPECT_EQ(Letters(result).join(""), "QQQQQ");
}

// With no candidates there is nothing to fall back on, so the call raises instead of returning an
// empty result. The outer message names the method, the inner one gives the reason with the image
// letters; both are compared letter for letter.
TEST(AutofillFinder, NoLayoutAtAllIsReported)
{
    TPluginAutofillPageLayoutPatternList none;
    TPluginAutofillPageLayoutPatternList result;
    try {
        TPluginAutofillPageLayoutPatternFinder().ApplyLayouts("QH", none, result, 2, 1, false, false);
        FAIL() << "no exception";
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.Message(), "TPluginAutofillPageLayoutPatternFinder.ApplyLayouts");
        // Stops the test here when there is no inner message, since front() on an empty list is
        // undefined.
        ASSERT_FALSE(e.InnerMessages().empty());
        EXPECT_EQ(e.InnerMessages().front().message, "Absolutly no layout found for AImageAutofillId QH");
    }
}

// A page is split when its parts together score at least as much as it does, each part counting by
// its share of the images. "QQQQH" on five landscape slots has 80, the same as the parts, and is
// split; "QQQQQ" has 100 and stays whole.
TEST(AutofillFinder, SplitIsAppliedOnlyWhenNotWorse)
{
    auto five = MakeLayout("five", "QQQQQ");
    auto three = MakeLayout("three", "QQQ");
    auto two = MakeLayout("two", "QQ");
    struct Case
    {
        const char *page;
        bool applied;
    } cases[] = {{"QQQQH", true}, {"QQQQQ", false}};
    for (const auto &c : cases) {
        auto page = Pattern(*five, c.page);
        TPluginAutofillPageLayoutPatternList parts;
        parts.push_back(std::make_unique<TPluginAutofillPageLayoutPattern>(Pattern(*three, "QQQ"))); // 100
        parts.push_back(std::make_unique<TPluginAutofillPageLayoutPattern>(Pattern(*two, "QH")));    // 50
        // 3 x 100 / 5 + 2 x 50 / 5 = 80 against the page's 80, then 100
        EXPECT_EQ(TPluginAutofillPageLayoutPatternFinder::IsSplitNotWorse(page, parts), c.applied) << c.page;
    }
}

// The shortest layout has three slots, so a page needs at least six images to be split. Eight
// qualifies, and its parts of five and three both score 100, no worse than before. The target of
// four pages is an upper bound: the result stops at two.
TEST(AutofillFinder, ExpandingSplitsPagesOfAtLeastTwiceTheShortest)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(MakeLayout("eight", "QQQQQQQQ"));
    layouts.push_back(MakeLayout("five", "QQQQQ"));
    layouts.push_back(MakeLayout("three", "QQQ"));
    const auto candidates = Candidates(layouts);
    ScriptedPicks picks;
    TPluginAutofillPageLayoutPatternFinder finder;
    TPluginAutofillPageLayoutPatternList result;
    // The page is put in by hand as an earlier run would have left it: the letters of its images
    // on the layout chosen for them.
    result.push_back(std::make_unique<TPluginAutofillPageLayoutPattern>(Pattern(*layouts[0], "QQQQQQQQ")));
    // 8 is split into 5 and 3; 5 is not split again (less than 2 x 3) although pages are left.
    finder.ExpandLayouts(candidates, result, 4);
    EXPECT_EQ(Ids(result), QStringList({"five", "three"}));
    EXPECT_EQ(Letters(result), QStringList({"QQQQQ", "QQQ"}));
    // With the page count reached nothing is split.
    result.clear();
    result.push_back(std::make_unique<TPluginAutofillPageLayoutPattern>(Pattern(*layouts[0], "QQQQQQQQ")));
    finder.ExpandLayouts(candidates, result, 1);
    EXPECT_EQ(Ids(result), QStringList({"eight"}));
}

// Giving every page an image goes before a good fit here, unlike in ExpandLayouts. Halving "QQQQ"
// for three pages gives "QQ" and "QQ", then the first is halved again to "Q", "Q", "QQ". Pages of
// one image cannot be divided, so two of them stay two pages even when four are asked for.
TEST(AutofillFinder, EveryPageGetsImagesWhileAnotherHoldsTwo)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(MakeLayout("qq", "QQ"));
    layouts.push_back(MakeLayout("h", "H"));
    layouts.push_back(MakeLayout("four", "QQQQ"));
    struct Case
    {
        const char *what;
        QStringList layouts; // the candidates
        QStringList pages;   // "layout:letters"
        int pageCount;
        QStringList ids;
        QStringList letters;
    } cases[] = {
        // a split the quality check refuses (landscape images on portrait slots)
        {"onto shorter layouts", {"qq", "h"}, {"qq:QQ", "qq:QQ"}, 4, {"h", "h", "h", "h"}, {"Q", "Q", "Q", "Q"}},
        // no shorter layout: halves on the layouts that suit them, slots left empty
        {"in halves", {"four"}, {"four:QQQQ"}, 3, {"four", "four", "four"}, {"Q", "Q", "QQ"}},
        {"the page count reached", {"qq", "h"}, {"qq:QQ", "qq:QQ"}, 2, {"qq", "qq"}, {"QQ", "QQ"}},
        {"a single image a page", {"qq", "h"}, {"h:Q", "h:Q"}, 4, {"h", "h"}, {"Q", "Q"}},
    };
    // An empty script answers each question with 0, so ties go to the first layout in all cases.
    ScriptedPicks picks;
    for (const Case &c : cases) {
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> chosen;
        for (const auto &layout : layouts)
            if (c.layouts.contains(layout->Id)) {
                // The candidate finder takes a list that owns its layouts, so a case with a subset
                // gets its own copies. They carry the id and the letters, which is all these
                // layouts differ in.
                chosen.push_back(std::make_unique<TPluginProjektPageLayout>());
                chosen.back()->Id = layout->Id;
                chosen.back()->AutofillId = layout->AutofillId;
            }
        const auto candidates = Candidates(chosen);
        TPluginAutofillPageLayoutPatternList result;
        for (const QString &page : c.pages) {
            // The part before the colon names the layout. It is looked up among the copies of this
            // case so that pages and candidates point to the same objects; a row naming a layout
            // it did not list gives null and stops at the check below.
            const auto *layout = [&]() -> const TPluginProjektPageLayout * {
                for (const auto &l : chosen)
                    if (l->Id == page.section(u':', 0, 0))
                        return l.get();
                return nullptr;
            }();
            ASSERT_NE(layout, nullptr) << c.what;
            result.push_back(std::make_unique<TPluginAutofillPageLayoutPattern>(Pattern(*layout, page.section(u':', 1))));
        }
        TPluginAutofillPageLayoutPatternFinder().SplitForEveryPage(candidates, result, c.pageCount);
        EXPECT_EQ(Ids(result), c.ids) << c.what;
        EXPECT_EQ(Letters(result), c.letters) << c.what;
    }
}

// The images keep their order across both pages; the layouts change places and the letters are cut
// anew. "HHQ" and "QQ" form the string HHQQQ: on q3 then h2 they score 33 and 0, on h2 then q3
// "HH" and "QQQ" both score 100. Pages that fit already are left alone and the call returns false.
TEST(AutofillFinder, DefragmentingSwapsLayoutsAndKeepsTheImages)
{
    auto q3 = MakeLayout("q3", "QQQ");
    auto h2 = MakeLayout("h2", "HH");
    auto q4 = MakeLayout("q4", "QQQQ");
    struct Case
    {
        const TPluginProjektPageLayout *a;
        const char *aText;
        const TPluginProjektPageLayout *b;
        const char *bText;
        bool swapped;
        QStringList ids;
        QStringList letters;
    } cases[] = {
        {q3.get(), "HHQ", h2.get(), "QQ", true, {"h2", "q3"}, {"HH", "QQQ"}},
        {q3.get(), "QQQ", h2.get(), "HH", false, {"q3", "h2"}, {"QQQ", "HH"}},
        // a last page short of images: the two pages keep their five images
        {q4.get(), "HHQQ", h2.get(), "H", true, {"h2", "q4"}, {"HH", "QQH"}},
    };
    for (const auto &c : cases) {
        TPluginAutofillPageLayoutPatternList result;
        result.push_back(std::make_unique<TPluginAutofillPageLayoutPattern>(Pattern(*c.a, c.aText)));
        result.push_back(std::make_unique<TPluginAutofillPageLayoutPattern>(Pattern(*c.b, c.bText)));
        EXPECT_EQ(TPluginAutofillPageLayoutPatternFinder().DefragLayout(result), c.swapped) << c.aText;
        EXPECT_EQ(Ids(result), c.ids);
        EXPECT_EQ(Letters(result), c.letters);
    }
}

// Eight images on four pages ask for two each, and the square image counts as portrait, so "HS"
// fills the "HH" layout. On two pages four each are asked for, but no layout has more than two
// slots; the matching makes more pages than wanted, and the surplus goes along with images 4 to 7.
TEST(AutofillSideBuilder, PatternStrategyMapsFilesInOrderAndDropsSurplusPages)
{
    ImageFolder images("QQHSQQHH");
    TPluginProjektDefinition definition;
    definition.Width = 300;
    definition.Height = 200;
    definition.AddPageLayout(MakeLayout("qq", "QQ"));
    definition.AddPageLayout(MakeLayout("hh", "HH"));
    ScriptedPicks picks;
    struct Case
    {
        int pages;
        QStringList ids;
        // How many files from the start of the folder must be placed, in unchanged order.
        int files;
    } cases[] = {
        {4, {"qq", "hh", "qq", "hh"}, 8},
        {2, {"qq", "hh"}, 4}, // pages beyond the count are dropped with their images
        {0, {}, 0},           // no page to fill: nothing, and no division by zero
    };
    for (const auto &c : cases) {
        TPluginAutofillPageLayoutSideBuilder builder;
        builder.PageCount = c.pages;
        // The null stands for the list of existing layouts, which this strategy does without; the
        // builder that keeps layouts raises on it.
        builder.Execute(images.Files, definition, nullptr);
        QStringList ids;
        QStringList names;
        for (const auto &m : builder.Mappings) {
            ids << m->Layout->Id;
            names << m->FileNames;
            EXPECT_EQ(m->SideType, 0);
        }
        EXPECT_EQ(ids, c.ids) << c.pages;
        QList<int> order;
        for (int i = 0; i < c.files; ++i)
            order << i;
        EXPECT_EQ(names, images.Names(order)) << c.pages;
    }
}

// Pages that keep their layouts with the customer's pictures take the next
// images into their empty slots, ordered to fit them; pages that may take
// other layouts (a cover) choose among their own; the images keep their order.
TEST(AutofillSideBuilder, PagesKeepingTheirLayoutsAndPagesOfOtherKinds)
{
    ImageFolder images("QHQQQQQ");
    TPluginProjektDefinition definition;
    definition.Width = 300;
    definition.Height = 200;
    definition.AddPageLayout(MakeLayout("c", "Q"));
    definition.AddPageLayout(MakeLayout("m", "QQ"));
    ScriptedPicks picks;
    TPluginAutofillPageLayoutSideBuilder builder;
    // Comparing the two truth values ties them both ways: page 0 takes "c" and nothing else, the
    // other pages take whatever is not "c".
    builder.LayoutAllowed = [](const TPluginProjektPageLayout &layout, int page) {
        return (layout.Id == QLatin1String("c")) == (page == 0);
    };
    // the cover, a month keeping the customer's picture with a landscape and a
    // portrait slot empty, two months laid out anew
    builder.Pages.resize(4);
    for (int i = 0; i < 4; ++i)
        builder.Pages[std::size_t(i)].PageIndex = i;
    // One letter per empty slot, in slot order. Setting it marks the page as keeping its layout;
    // the layout itself is not chosen by the builder.
    builder.Pages[1].KeptSlots = QStringLiteral("QH");
    builder.PageCount = 4;
    builder.PagesAvailable = 4;
    // Counts the least each page needs to be filled: one for the cover, the two empty slots of the
    // kept page, and two for each month, whose sole layout has two slots. That is 7, exactly the
    // number of images in the folder.
    EXPECT_EQ(builder.FewestImages(definition), 1 + 2 + 2 + 2);
    builder.Execute(images.Files, definition, nullptr);
    QStringList pages;
    for (const auto &m : builder.Mappings)
        pages << (m->Layout ? m->Layout->Id : QStringLiteral("kept"));
    ASSERT_EQ(pages, QStringList({"c", "kept", "m", "m"}));
    EXPECT_EQ(builder.Mappings[0]->FileNames, images.Names({0}));
    // Images 1 and 2 are "HQ" while the slots are "QH", so they change places within the page. The
    // next page still starts at image 3.
    EXPECT_EQ(builder.Mappings[1]->FileNames, images.Names({2, 1})) << "the landscape image into the landscape slot";
    EXPECT_EQ(builder.Mappings[2]->FileNames, images.Names({3, 4}));
    EXPECT_EQ(builder.Mappings[3]->FileNames, images.Names({5, 6}));

    // Fewer images: every page laid out anew gets one before the kept page's
    // slots, which take what is left, before a second image on a page.
    ImageFolder few("QQQQ");
    // The same builder runs again with its settings unchanged. Four mappings, not eight, show that
    // Execute starts the list anew.
    builder.Execute(few.Files, definition, nullptr);
    ASSERT_EQ(builder.Mappings.size(), 4u);
    EXPECT_EQ(builder.Mappings[0]->FileNames, few.Names({0}));
    EXPECT_EQ(builder.Mappings[1]->FileNames, few.Names({1}));
    EXPECT_EQ(builder.Mappings[2]->FileNames, few.Names({2}));
    EXPECT_EQ(builder.Mappings[3]->FileNames, few.Names({3}));
}

// The fixed count is applied page by page. With 2 the cover falls back to its one-image layout,
// and with 3 the months go down to two, the most they can take. The kept page ignores the count
// and fills its three slots. The ten images are more than enough, 1 + 3 + 2 + 2 = 8, so none of
// the numbers comes from running short.
TEST(AutofillSideBuilder, AFixedCountAPageCannotTakeBecomesTheNearestItTakes)
{
    // a cover of one picture, months of one or two, a month keeping the
    // customer's picture with three slots empty
    TPluginProjektDefinition definition;
    definition.Width = 300;
    definition.Height = 200;
    definition.AddPageLayout(MakeLayout("c", "Q"));
    definition.AddPageLayout(MakeLayout("m1", "Q"));
    definition.AddPageLayout(MakeLayout("m2", "QQ"));
    struct Case
    {
        const char *what;
        int fixed;
        const char *images;
        QStringList layouts;
        QList<int> perPage;
    } cases[] = {
        {"two a page: the cover one", 2, "QQQQQQQQQQ", {"c", "kept", "m2", "m2"}, {1, 3, 2, 2}},
        {"one a page: the kept page all its slots", 1, "QQQQQQQQQQ", {"c", "kept", "m1", "m1"}, {1, 3, 1, 1}},
        {"three a page: the nearest below", 3, "QQQQQQQQQQ", {"c", "kept", "m2", "m2"}, {1, 3, 2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImageFolder images(c.images);
        ScriptedPicks picks;
        TPluginAutofillPageLayoutSideBuilder builder;
        builder.LayoutAllowed = [](const TPluginProjektPageLayout &layout, int page) {
            return (layout.Id == QLatin1String("c")) == (page == 0);
        };
        builder.Pages.resize(4);
        for (int i = 0; i < 4; ++i)
            builder.Pages[std::size_t(i)].PageIndex = i;
        builder.Pages[1].KeptSlots = QStringLiteral("QQQ");
        builder.PageCount = 4;
        builder.PagesAvailable = 4;
        builder.FixedCount = c.fixed;
        // Without falling back to the nearest count the cover would have no layout of two images,
        // and matching without a layout raises.
        ASSERT_NO_THROW(builder.Execute(images.Files, definition, nullptr));
        QStringList layouts;
        QList<int> perPage;
        for (const auto &m : builder.Mappings) {
            layouts << (m->Layout ? m->Layout->Id : QStringLiteral("kept"));
            perPage << static_cast<int>(m->FileNames.size());
        }
        EXPECT_EQ(layouts, c.layouts);
        EXPECT_EQ(perPage, c.perPage);
    }
}

// Leaving out text layouts is dropped for a page that would have no layout left: the cover has
// nothing but "c". The months can choose between "m" and "t", so for them the setting holds.
TEST(AutofillSideBuilder, APageWhoseLayoutsAllHaveTextAreasIsFilledAnyway)
{
    // a cover whose only layout carries its title in a text area, months of one picture
    TPluginProjektDefinition definition;
    definition.Width = 300;
    definition.Height = 200;
    definition.AddPageLayout(MakeLayout("c", "Q"));
    definition.PageLayouts.back()->AddArea(std::make_unique<TPluginProjektPageLayoutTextArea>(), false);
    definition.AddPageLayout(MakeLayout("m", "Q"));
    definition.AddPageLayout(MakeLayout("t", "Q"));
    definition.PageLayouts.back()->AddArea(std::make_unique<TPluginProjektPageLayoutTextArea>(), false);
    // 0 leaves the number of images per page to the matching, 1 fixes it. The cover must get its
    // layout back in both ways of choosing.
    for (int fixed : {0, 1}) {
        SCOPED_TRACE(fixed);
        ImageFolder images("QQQQ");
        ScriptedPicks picks;
        TPluginAutofillPageLayoutSideBuilder builder;
        builder.LayoutAllowed = [](const TPluginProjektPageLayout &layout, int page) {
            return (layout.Id == QLatin1String("c")) == (page == 0);
        };
        // The Pages list stays empty here. The callback still has to be asked with 0 for the first
        // page, or the cover would not get "c".
        builder.PageCount = 4;
        builder.PagesAvailable = 4;
        builder.FixedCount = fixed;
        builder.NoTextAreaLayouts = true; // "keine Layouts mit Textbereich verwenden"
        ASSERT_NO_THROW(builder.Execute(images.Files, definition, nullptr));
        QStringList layouts;
        for (const auto &m : builder.Mappings)
            layouts << (m->Layout ? m->Layout->Id : QString()) + u':' + QString::number(m->FileNames.size());
        EXPECT_EQ(layouts, QStringList({"c:1", "m:1", "m:1", "m:1"})) << "the months leave out the text layout";
    }
}

TEST(AutofillSideBuilder, UnreadableImagesAreLeftOutAndListed)
{
    ImageFolder images("QQQQ");
    test::ScratchDir dir;
    const QString broken = dir.write("broken.jpg", QByteArray("\xff\xd8\xff\xe0 not a picture", 18));
    const QString gone = dir.file("gone.jpg");
    const QString text = dir.write("notes.txt", "no picture at all");
    // Damaged, missing and refused files between readable ones.
    for (const QString &path : {broken, gone, text}) {
        auto file = std::make_unique<TPluginAutofillSourceFile>();
        file->Path = path;
        // Each file goes in at place 2 and pushes the earlier ones back, so the folder ends as two
        // images, notes.txt, gone.jpg, broken.jpg, two images. That is why the readable ones below
        // are 0, 1, 5 and 6 and why the list of unreadable files runs opposite to the loop.
        images.Files.insert(images.Files.begin() + 2, std::move(file));
    }
    TPluginProjektDefinition definition;
    definition.AddPageLayout(MakeLayout("qq", "QQ"));
    auto page = MakeAreaLayout("p", {QSize(40, 30), QSize(40, 30)});
    const QList<const TPluginProjektPageLayout *> existing{page.get(), page.get()};
    const auto names = [&] {
        return QStringList({images.Files[0]->Path, images.Files[1]->Path, images.Files[5]->Path, images.Files[6]->Path});
    }();
    TPluginAutofillPageLayoutSideBuilder pattern;
    TPluginAutofillPageLayoutExistingSideBuilder kept;
    // Both strategies run through the base class, so the same expectations hold for choosing
    // layouts and for keeping them: the four readable images fill two pages of two, and the gap
    // between them leaves no empty slot.
    for (TPluginAutofillPageLayoutSideBuilder *builder : {&pattern, static_cast<TPluginAutofillPageLayoutSideBuilder *>(&kept)}) {
        builder->PageCount = 2;
        ASSERT_NO_THROW(builder->Execute(images.Files, definition, &existing)) << builder->ClassName().toStdString();
        QStringList placed;
        for (const auto &m : builder->Mappings)
            placed << m->FileNames;
        EXPECT_EQ(placed, names) << builder->ClassName().toStdString();
        EXPECT_EQ(builder->UnreadableFiles, QStringList({text, gone, broken})) << builder->ClassName().toStdString();
    }
}

// One image too many on two pages is 0.5 a page, which allows one skip on each. On the first page
// "HQQ" scores 67 and, one image further, "QQQ" scores 100, so image 0 is passed over. The second
// page starts at image 4; a skip would need an image 7, and the folder ends at 6.
TEST(AutofillExistingSideBuilder, SkipsSurplusImagesWhereThePageFitsBetter)
{
    const QSize q(40, 30);
    // 7 images, two pages of three landscape slots: one image may be skipped per page.
    ImageFolder images("HQQQHQQ");
    auto page = MakeAreaLayout("p", {q, q, q});
    const QList<const TPluginProjektPageLayout *> existing{page.get(), page.get()};
    TPluginProjektDefinition definition;
    TPluginAutofillPageLayoutExistingSideBuilder builder;
    builder.PageCount = 2;
    builder.Execute(images.Files, definition, &existing);
    ASSERT_EQ(builder.Mappings.size(), 2u);
    EXPECT_EQ(builder.Mappings[0]->FileNames, images.Names({1, 2, 3}));
    // The second page's skip would run past the last image: it keeps the portrait one.
    EXPECT_EQ(builder.Mappings[1]->FileNames, images.Names({4, 5, 6}));
    // The slots of the pages to fill, two times three. The surplus that decides how many images
    // may be skipped is measured against this number.
    EXPECT_EQ(builder.AvailableSlots, 6);
}

// The allowance is the surplus divided by the pages: 20 - 12 = 8 on four pages lets two images be
// skipped, and the windows score 33, 67 and 100 as the start moves from 0 to 2. With 13 - 12 = 1
// on ten pages the share is too small, so the portrait image stays although the next one would
// fit.
TEST(AutofillExistingSideBuilder, SkipAllowanceFollowsSurplusPerPage)
{
    const QSize q(40, 30);
    struct Case
    {
        QString letters;
        // The existing layouts in page order. With fewer entries than pages the last one is used
        // again: one layout of three slots on four pages makes the twelve slots of the first case.
        QList<QList<QSize>> pages;
        int pageCount;
        QList<int> firstPage;
    } cases[] = {
        // 20 images, 12 slots on 4 pages: up to 2 images skipped on the first page
        {"HHQ" + QString(17, QLatin1Char('Q')), {{q, q, q}}, 4, {2, 3, 4}},
        // 13 images, 12 slots on 10 pages: 0.1 image per page, nothing skipped
        {"HQQQQQQQQQQQQ", {{q}, {q}, {q}, {q}, {q}, {q}, {q}, {q}, {q, q}, {q, q}}, 10, {0}},
    };
    for (const auto &c : cases) {
        ImageFolder images(c.letters);
        // Owns the layouts while the list handed to the builder holds plain pointers to them, so
        // it has to live until Execute is done.
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> owned;
        QList<const TPluginProjektPageLayout *> existing;
        for (const auto &areas : c.pages) {
            owned.push_back(MakeAreaLayout("p", areas));
            existing << owned.back().get();
        }
        TPluginProjektDefinition definition;
        TPluginAutofillPageLayoutExistingSideBuilder builder;
        builder.PageCount = c.pageCount;
        builder.Execute(images.Files, definition, &existing);
        ASSERT_FALSE(builder.Mappings.empty());
        EXPECT_EQ(builder.Mappings[0]->FileNames, images.Names(c.firstPage)) << c.letters.toStdString();
    }
}

// A page without slots in the middle is kept as a mapping without files, so the pages after it do
// not move up. The last layout would be repeated for all further pages; having no slots, it could
// never use up images 3 to 5, so the walk ends after two mappings although five pages were asked
// for.
TEST(AutofillExistingSideBuilder, PagesWithoutSlotsAndMissingLayouts)
{
    const QSize q(40, 30);
    ImageFolder images("QQQQQQ");
    auto empty = MakeAreaLayout("empty", {});
    auto three = MakeAreaLayout("three", {q, q, q});
    // An empty page keeps its place; the last existing layout without slots ends the walk.
    const QList<const TPluginProjektPageLayout *> existing{empty.get(), three.get(), empty.get()};
    TPluginProjektDefinition definition;
    TPluginAutofillPageLayoutExistingSideBuilder builder;
    builder.PageCount = 5;
    builder.Execute(images.Files, definition, &existing);
    ASSERT_EQ(builder.Mappings.size(), 2u);
    EXPECT_EQ(builder.Mappings[0]->Layout->Id, "empty");
    EXPECT_TRUE(builder.Mappings[0]->FileNames.isEmpty());
    EXPECT_EQ(builder.Mappings[1]->FileNames, images.Names({0, 1, 2}));

    const QList<const TPluginProjektPageLayout *> none;
    // An empty list is refused just like a null one, as there is no last layout to repeat.
    EXPECT_THROW(builder.Execute(images.Files, definition, &none), ApplicationException);
    EXPECT_THROW(builder.Execute(images.Files, definition, nullptr), ApplicationException);
}

// Fills the slots from left to right with the first unused image of the right orientation, and
// takes "*" where none is left. For "H*Q" on "QHQ" the first slot takes c, the second a and the
// third the open b. The new order is used only when it scores higher than the old one, so "HH" on
// "QQ" stays as it is.
TEST(AutofillExistingSideBuilder, ArrangingFollowsTheSlotsWhenThatScoresHigher)
{
    auto layout = MakeLayout("L", "");
    struct Case
    {
        const char *part;
        const char *pattern;
        QStringList names;
        int score;
        QStringList arrangedNames;
        const char *arranged;
    } cases[] = {
        {"HQQ", "QQH", {"a", "b", "c"}, 100, {"b", "c", "a"}, "QQH"},
        {"QQH", "QQH", {"a", "b", "c"}, 100, {"a", "b", "c"}, "QQH"},
        {"H*Q", "QHQ", {"a", "b", "c"}, 100, {"c", "a", "b"}, "QH*"}, // "*" fills what no letter takes
        {"HH", "QQ", {"a", "b"}, 0, {"a", "b"}, "HH"},
        {"Q*", "HQ", {"a"}, 100, {"", "a"}, "*Q"}, // a slot beyond the window stays empty
    };
    for (const auto &c : cases) {
        TPluginAutofillPageLayoutPattern pattern(layout.get(), c.pattern, "");
        // A copy, because ArrangeImages reorders the names in place. It can also lengthen the
        // list: the single name of the last case comes back behind an empty entry.
        QStringList names = c.names;
        QString arranged;
        EXPECT_EQ(TPluginAutofillPageLayoutExistingSideBuilder::ArrangeImages(c.part, pattern, names, arranged), c.score)
            << c.part;
        EXPECT_EQ(names, c.arrangedNames) << c.part;
        EXPECT_EQ(arranged, c.arranged) << c.part;
    }
    // One letter and no names for two slots raise an exception; the part is not padded here as
    // CalcMatchingPoints does with a short image string.
    TPluginAutofillPageLayoutPattern pattern(layout.get(), "QQ", "");
    QStringList names;
    QString arranged;
    EXPECT_THROW(TPluginAutofillPageLayoutExistingSideBuilder::ArrangeImages("Q", pattern, names, arranged),
                 ApplicationException);
}

// Each number is offered once, in rising order. Two layouts have two slots and just one of them
// takes file names as text, which is enough to set the flag for the number 2. The layout without
// letters must not add a 0.
TEST(AutofillImageNumbers, OnlyNumbersOfLayoutsThatTakePartAreOffered)
{
    TPluginProjektDefinition definition;
    definition.AddPageLayout(MakeLayout("five", "QQQQQ"));
    definition.AddPageLayout(MakeLayout("two", "QH"));
    definition.AddPageLayout(MakeLayout("twoText", "HH"));
    definition.PageLayouts.back()->AutofillFilenameAsText = true;
    definition.AddPageLayout(MakeLayout("none", ""));
    // A spread of eight: the matching never chooses it, so 8 must not be offered.
    definition.AddPageLayout(MakeLayout("spread", "QQQQQQQQ"));
    definition.PageLayouts.back()->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    definition.AddPageLayout(MakeLayout("three", "QQQ"));
    std::vector<TPluginProjektDefinitionAutofillImageNumber> numbers;
    AutoConfigureAutofillImageNumbers(definition, numbers);
    QList<int> values;
    QList<bool> texts;
    for (const auto &n : numbers) {
        values << n.Value;
        texts << n.FilenameAsText;
    }
    EXPECT_EQ(values, QList<int>({2, 3, 5}));
    EXPECT_EQ(texts, QList<bool>({true, false, false}));

    // Every number offered finds a layout as a fixed count.
    ImageFolder images("QQQQQQQQQQ");
    // The list is the choice of fixed counts, so a number no layout can serve would make Execute
    // raise. The builder is new for each number, which keeps one run from hiding the result of
    // another.
    for (int value : values) {
        TPluginAutofillPageLayoutSideBuilder builder;
        builder.PageCount = 10;
        builder.FixedCount = value;
        EXPECT_NO_THROW(builder.Execute(images.Files, definition, nullptr)) << value;
        EXPECT_FALSE(builder.Mappings.empty());
    }
}

}  // namespace tst_pluginautofillmatching
