/*
 * Cuts a string with one letter per image into consecutive pages and gives each page a layout
 * whose pattern scores well against its letters. BuildPatterns fills the candidates, ApplyLayouts
 * takes letters from the front of the string page by page, and Execute then splits pages while
 * there are fewer than PageCount and may swap neighbours. In a candidate, Text is the layout's
 * pattern; in a result page it is the letters of the images placed there, while PatternString
 * still gives the layout's pattern. Joined in order, the Text of the result pages equals the input
 * string, and every later step has to keep it so.
 */
#include "plugin/common/autofill/upluginautofillpagelayoutfinder.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/urandomservice.h"

#include <algorithm>

namespace pelvaro {

namespace {

bool HasTextArea(const TPluginProjektPageLayout &layout)
{
    return std::any_of(layout.Areas.begin(), layout.Areas.end(), [](const auto &area) {
        return dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get()) != nullptr;
    });
}

// Letters asked per page; with no page left the rest counts as one page.
int LettersPerPage(int imageCount, int pageCount)
{
    const int pages = std::max(pageCount, 1);
    // Rounds up, so that pages filled to this length are enough: 10 images on 4 pages give (10 +
    // 3) / 4 = 3 letters, where rounding down would give 2 and leave two images over.
    return imageCount <= 0 ? 0 : (imageCount + pages - 1) / pages;
}

// Lists the patterns of the layouts used; PageLetters lists the image letters on the same pages.
// The two differ where a page leaves slots empty or an image does not match its slot.
QString UsedLayouts(const TPluginAutofillPageLayoutPatternList &result)
{
    QStringList texts;
    for (const auto &pattern : result)
        texts << pattern->PatternString();
    return texts.join(QLatin1Char(' '));
}

QString PageLetters(const TPluginAutofillPageLayoutPatternList &result)
{
    QStringList texts;
    for (const auto &pattern : result)
        texts << pattern->Text;
    return texts.join(QLatin1Char(' '));
}

// A pattern without a layout gives an empty id, so the log calls need no check of their own.
QString LayoutId(const TPluginAutofillPageLayoutPattern &pattern)
{
    return pattern.Layout ? pattern.Layout->Id : QString();
}

} // namespace

bool TPluginAutofillPageLayoutAbstractFinder::TakesPart(const TPluginProjektPageLayout &layout)
{
    return !layout.AutofillId.isEmpty() && layout.GetSided() != TPluginProjektPageLayoutSideMode::smDouble;
}

// Adds up to two candidates per layout: its plain id and, where an image may serve as the
// background, the id with one letter in front for that image. The new candidates go behind those
// already in the list, and the whole list is then sorted.
void TPluginAutofillPageLayoutAbstractFinder::BuildPatterns(
    const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts, int pageWidth, int pageHeight,
    TPluginAutofillPageLayoutPatternList &candidates) const
{
    for (const auto &layout : layouts) {
        if (!TakesPart(*layout))
            continue;
        const int idLength = layout->AutofillId.size();
        QString prefix;
        // The prefix takes one more image, so it is added only where the longer pattern still fits
        // the limits. With FixedCount 4, an id of 3 letters gets a prefix and reaches 4, while its
        // plain form is turned down in AddPattern; an id of 4 letters gets none.
        if (layout->AutofillImageAsBackground && ImagesAsBackground && !(FixedCount > 0 && idLength >= FixedCount)
            && !(MaxPerPage > 0 && idLength + 1 > MaxPerPage)) {
            if (pageHeight > pageWidth)
                prefix = QStringLiteral("H");
            else if (pageWidth > pageHeight)
                prefix = QStringLiteral("Q");
            else
                prefix = QStringLiteral("*");
        }
        AddPattern(layout.get(), layout->AutofillId, QString(), candidates);
        if (!prefix.isEmpty())
            AddPattern(layout.get(), prefix + layout->AutofillId, prefix, candidates);
    }
    // Longest first is a rule the splitting methods rely on: they read the shortest length from
    // candidates.back(). The stable sort keeps patterns of equal length in the order of the
    // layouts.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto &a, const auto &b) { return a->Text.size() > b->Text.size(); });
}

// Drops the pattern silently when a filter rules it out, so the candidate list may end up empty.
// The length tests see the prefix as part of the pattern, and a limit of 0 means no limit.
void TPluginAutofillPageLayoutAbstractFinder::AddPattern(const TPluginProjektPageLayout *layout, const QString &pattern,
                                                         const QString &prefix,
                                                         TPluginAutofillPageLayoutPatternList &candidates) const
{
    if (FixedCount > 0 && pattern.size() != FixedCount)
        return;
    if (MaxPerPage > 0 && pattern.size() > MaxPerPage)
        return;
    if (FilenameAsTextRequired && !layout->AutofillFilenameAsText)
        return;
    if (NoTextAreaLayouts && HasTextArea(*layout))
        return;
    if (LayoutAllowed && !LayoutAllowed(*layout))
        return;
    candidates.push_back(std::make_unique<TPluginAutofillPageLayoutPattern>(layout, pattern, prefix));
}

// Scores the candidates whose length is acceptable and collects them unsorted. The collected
// pointers belong to the candidate list and are valid only as long as it is.
void TPluginAutofillPageLayoutAbstractFinder::Rank(const QString &imageAutofillId,
                                                   const TPluginAutofillPageLayoutPatternList &candidates,
                                                   int minLength, bool dropTooLong,
                                                   QList<TPluginAutofillPageLayoutPattern *> &ranked) const
{
    ranked.clear();
    int maxLen = 0;
    for (const auto &candidate : candidates)
        maxLen = std::max<int>(maxLen, candidate->Text.size());
    for (const auto &candidate : candidates) {
        const int length = candidate->Text.size();
        // Patterns of the greatest length pass even below the minimum. If 10 letters are asked per
        // page and the longest layout takes 6, the layouts of length 6 stay in the choice and the
        // shorter ones go.
        if (length < minLength && length != maxLen)
            continue;
        if (dropTooLong && length > imageAutofillId.size())
            continue;
        // Each candidate is compared with just as many leading letters as it would take, so scores
        // of patterns of different lengths can be ranked together.
        candidate->CalcMatchingPoints(imageAutofillId.left(length));
        ranked << candidate.get();
    }
}

void TPluginAutofillPageLayoutAbstractFinder::FindMatching(const QString &imageAutofillId,
                                                           const TPluginAutofillPageLayoutPatternList &candidates,
                                                           int minLength, bool dropTooLong, bool shorterFirst,
                                                           QList<TPluginAutofillPageLayoutPattern *> &ranked) const
{
    Rank(imageAutofillId, candidates, minLength, dropTooLong, ranked);
    // Loosens the limits step by step: first the minimum length goes, then patterns longer than
    // the remaining letters are let in. With 1 letter left and layouts of 2 and 3, the first two
    // passes find nothing and the third ranks both, leaving slots empty. A call that starts with a
    // minimum of 0 gets no second pass.
    if (ranked.isEmpty() && minLength > 0) {
        minLength = 0;
        Rank(imageAutofillId, candidates, minLength, dropTooLong, ranked);
        if (ranked.isEmpty() && dropTooLong)
            Rank(imageAutofillId, candidates, minLength, false, ranked);
    }
    // Reads minLength after the fallback may have set it to 0: once the minimum has been given up,
    // equal scores are ordered longest first even if the caller asked for shorter ones.
    const bool shortFirst = shorterFirst && minLength > 0;
    std::stable_sort(ranked.begin(), ranked.end(), [shortFirst](const auto *a, const auto *b) {
        if (a->Score != b->Score)
            return a->Score > b->Score;
        return shortFirst ? a->Text.size() < b->Text.size() : a->Text.size() > b->Text.size();
    });
}

// Expects the order FindMatching produces, since it stops at the first pattern that differs from
// the leader in score or length. An empty ranking gives no ties.
void TPluginAutofillPageLayoutAbstractFinder::GetTopTies(const QList<TPluginAutofillPageLayoutPattern *> &ranked,
                                                         QList<TPluginAutofillPageLayoutPattern *> &ties)
{
    ties.clear();
    for (auto *pattern : ranked) {
        if (!ties.isEmpty()
            && (pattern->Score != ties.first()->Score || pattern->Text.size() != ties.first()->Text.size()))
            break;
        ties << pattern;
    }
}

// Appends to result without clearing it, so several calls can build one list. An empty image
// string adds nothing. Patterns must not be empty, or the loop would take no letters and never
// end; BuildPatterns ensures this because TakesPart turns down empty ids.
void TPluginAutofillPageLayoutPatternFinder::ApplyLayouts(const QString &imageAutofillId,
                                                          const TPluginAutofillPageLayoutPatternList &candidates,
                                                          TPluginAutofillPageLayoutPatternList &result,
                                                          int imageCount, int pageCount, bool countDown,
                                                          bool shorterFirst) const
{
    PELVARO_TRY
    {
        QString s = imageAutofillId;
        int c = imageCount;
        int b = pageCount;
        QList<TPluginAutofillPageLayoutPattern *> ranked;
        QList<TPluginAutofillPageLayoutPattern *> ties;
        while (!s.isEmpty()) {
            FindMatching(s, candidates, LettersPerPage(c, b), true, shorterFirst, ranked);
            GetTopTies(ranked, ties);
            if (ties.isEmpty())
                throw ApplicationException(Format("Absolutly no layout found for AImageAutofillId %s", s));
            const int index = Services::RandomIndex(ties.size());
            const auto *pick = ties[index];
            // The page is a copy, because the same candidate may be picked again for another page
            // and must keep its pattern. At the end of the string left() may return fewer letters
            // than the pattern has, which leaves slots of the layout empty.
            auto page = std::make_unique<TPluginAutofillPageLayoutPattern>(*pick);
            page->Text = s.left(pick->Text.size());
            LogDebug(Format("Randomized layout: %d, %s (autofillid %s, prefix %s) out of %d for %s", index,
                            LayoutId(*pick), pick->Layout ? pick->Layout->AutofillId : QString(), pick->Prefix,
                            ties.size(), page->Text));
            const int taken = page->Text.size();
            result.push_back(std::move(page));
            s.remove(0, taken);
            // With the countdown the minimum follows what is left: 7 images on 2 pages ask for 4
            // letters, and once 4 are taken the last page asks for 3. Without it each page is
            // asked for the same length as the first.
            if (countDown) {
                --b;
                c -= taken;
            }
        }
    }
    PELVARO_RETHROW("%s.ApplyLayouts", ClassName());
}

// Compares the page's score with the average of the parts' scores, weighted by their letters. A
// page of 6 letters scoring 80 against parts of 4 letters scoring 90 and 2 letters scoring 60
// gives 60 + 20 = 80, which is accepted because a tie counts as not worse.
bool TPluginAutofillPageLayoutPatternFinder::IsSplitNotWorse(TPluginAutofillPageLayoutPattern &page,
                                                             const TPluginAutofillPageLayoutPatternList &parts)
{
    const int pageScore = page.RecalcScore();
    const int letters = page.Text.size();
    // Leaves before the division below, which an empty page would turn into a division by zero.
    if (letters == 0)
        return true;
    int sum = 0;
    for (const auto &part : parts) {
        const int score = part->RecalcScore();
        sum += AutofillRound(static_cast<double>(part->Text.size()) * score / letters);
    }
    return sum >= pageScore;
}

// Shorter means shorter than the number of images on the page, not than its layout. Since no pick
// can then take all the letters, at least two parts result, possibly more. The candidates are
// copied, so scoring them here leaves the caller's list untouched.
void TPluginAutofillPageLayoutPatternFinder::SplitOntoShorter(const TPluginAutofillPageLayoutPatternList &candidates,
                                                              const TPluginAutofillPageLayoutPattern &page,
                                                              TPluginAutofillPageLayoutPatternList &parts) const
{
    TPluginAutofillPageLayoutPatternList shorter;
    for (const auto &candidate : candidates)
        if (candidate->Text.size() < page.Text.size())
            shorter.push_back(std::make_unique<TPluginAutofillPageLayoutPattern>(*candidate));
    if (shorter.empty())
        throw ApplicationException(Format("No autofill layout for splitting %s although detected before", page.Text));
    // Plans for two pages with the countdown and prefers the shorter of equally scored layouts, so
    // the first part does not take more letters than it needs to.
    ApplyLayouts(page.Text, shorter, parts, page.Text.size(), 2, true, true);
    if (DefragLayout(parts))
        LogDebug(Format("Defragmented to: %s", PageLetters(parts)));
}

// Splits the page with the most images first and keeps a split only when IsSplitNotWorse agrees,
// so the result may stay below pageCount. It may also end above it, as one split can give more
// than two parts.
void TPluginAutofillPageLayoutPatternFinder::ExpandLayouts(const TPluginAutofillPageLayoutPatternList &candidates,
                                                           TPluginAutofillPageLayoutPatternList &result,
                                                           int pageCount) const
{
    PELVARO_TRY
    {
        if (candidates.empty())
            return;
        const int shortest = candidates.back()->Text.size();
        std::set<const TPluginAutofillPageLayoutPattern *> refused;
        QList<TPluginAutofillPageLayoutPattern *> splittable;
        const auto rebuild = [&] {
            // Holds raw pointers into result, so it has to be rebuilt after each accepted split,
            // which destroys the page that was split. Refused pages are not erased here, so their
            // addresses stay valid as marks.
            splittable.clear();
            for (const auto &page : result) {
                if (!refused.count(page.get()))
                    splittable << page.get();
            }
            std::stable_sort(splittable.begin(), splittable.end(),
                             [](const auto *a, const auto *b) { return a->Text.size() > b->Text.size(); });
        };
        rebuild();
        while (!result.empty() && static_cast<int>(result.size()) < pageCount && !splittable.isEmpty()
               && splittable.first()->Text.size() >= 2 * shortest) {
            auto *page = splittable.first();
            const auto at = std::find_if(result.begin(), result.end(), [page](const auto &p) { return p.get() == page; });
            const int index = static_cast<int>(at - result.begin());
            LogDebug(Format("Expanding Layout %s, imageId %s, index %d ", LayoutId(*page), page->Text, index));
            TPluginAutofillPageLayoutPatternList parts;
            SplitOntoShorter(candidates, *page, parts);
            if (parts.size() > 1 && IsSplitNotWorse(*page, parts)) {
                // The erase destroys the page, so everything that reads it comes before. Moving
                // pos past each inserted part keeps the parts, and with them the images, in order.
                auto pos = result.erase(at);
                for (auto &part : parts)
                    pos = result.insert(pos, std::move(part)) + 1;
                rebuild();
            } else {
                LogDebug(QStringLiteral("Not applying split - quality decreased"));
                // Without this mark the next rebuild would offer the same page again.
                refused.insert(page);
                splittable.removeFirst();
            }
        }
        LogDebug(Format("Layouts expanded to pageCount %d in range of %d, splittable layouts remaining %d / max length %d",
                        static_cast<int>(result.size()), pageCount, splittable.size(),
                        splittable.isEmpty() ? -1 : static_cast<int>(splittable.first()->Text.size())));
    }
    PELVARO_RETHROW("%s.ExpandLayouts", ClassName());
}

void TPluginAutofillPageLayoutPatternFinder::SplitForEveryPage(const TPluginAutofillPageLayoutPatternList &candidates,
                                                               TPluginAutofillPageLayoutPatternList &result,
                                                               int pageCount) const
{
    PELVARO_TRY
    {
        if (candidates.empty())
            return;
        const int shortest = candidates.back()->Text.size();
        while (static_cast<int>(result.size()) < pageCount) {
            // The strict comparison keeps the first of equally long pages, and pages with one
            // image are passed over. If none has two, the search stays at end() and the loop stops
            // short of pageCount. Each pass otherwise replaces one page by at least two, so the
            // loop ends.
            auto at = result.end();
            for (auto it = result.begin(); it != result.end(); ++it)
                if ((*it)->Text.size() >= 2 && (at == result.end() || (*it)->Text.size() > (*at)->Text.size()))
                    at = it;
            if (at == result.end())
                break;
            const TPluginAutofillPageLayoutPattern &page = **at;
            TPluginAutofillPageLayoutPatternList parts;
            if (page.Text.size() >= 2 * shortest) {
                SplitOntoShorter(candidates, page, parts);
            } else {
                // Too few images for two of the shortest layouts: each half
                // on the layout that suits it best, a slot left empty.
                const int half = (page.Text.size() + 1) / 2;
                // The first half gets the odd image: 3 images with a shortest layout of 2 become 2
                // and 1, and the single image goes onto a longer layout through the fallback in
                // FindMatching. Neither half exceeds the shortest candidate, so each fills exactly
                // one page.
                ApplyLayouts(page.Text.left(half), candidates, parts, half, 1, false, false);
                ApplyLayouts(page.Text.mid(half), candidates, parts, page.Text.size() - half, 1, false, false);
            }
            LogDebug(Format("Splitting Layout %s, imageId %s, index %d into %s: a page would stay empty",
                            LayoutId(page), page.Text, static_cast<int>(at - result.begin()), PageLetters(parts)));
            // The reference page dangles after this erase, which is why the log call comes first.
            auto pos = result.erase(at);
            for (auto &part : parts)
                pos = result.insert(pos, std::move(part)) + 1;
        }
    }
    PELVARO_RETHROW("%s.SplitForEveryPage", ClassName());
}

// Makes one pass from front to back. After a swap the layout moved back is compared with the next
// neighbour, so it can travel several places in one call.
bool TPluginAutofillPageLayoutPatternFinder::DefragLayout(TPluginAutofillPageLayoutPatternList &result) const
{
    bool swapped = false;
    PELVARO_TRY
    {
        for (size_t i = 0; i + 1 < result.size(); ++i) {
            auto &a = *result[i];
            auto &b = *result[i + 1];
            const QString joined = a.Text + b.Text;
            // B' takes the first images up to its length, A' the rest: the two
            // pages together keep exactly the images they had.
            const int n = std::min<int>(b.PatternString().size(), joined.size());
            TPluginAutofillPageLayoutPattern bNew(b);
            bNew.Text = joined.left(n);
            TPluginAutofillPageLayoutPattern aNew(a);
            aNew.Text = joined.mid(n);
            // Gives up the swap if the second page would be left without images or with more than
            // its layout has slots for. With 1 image on a layout for 2 and 1 on a layout for 3,
            // the moved layout would take both.
            if (aNew.Text.isEmpty() || aNew.Text.size() > a.PatternString().size())
                continue;
            const int scoreA = a.RecalcScore();
            const int scoreB = b.RecalcScore();
            const int scoreANew = aNew.RecalcScore();
            const int scoreBNew = bNew.RecalcScore();
            // Compares by position: the new front page with the old front, the new back page with
            // the old back. One has to gain and the other must not lose. Scores of 70 and 60
            // turning into 75 and 60 are swapped; 90 and 55 are not, although their sum is higher.
            if ((scoreBNew > scoreA && scoreANew >= scoreB) || (scoreANew > scoreB && scoreBNew >= scoreA)) {
                // The references a and b name the pattern objects, not the places in the list, so
                // each layout gets its new letters first and the two then change places.
                b.Text = bNew.Text;
                b.Score = scoreBNew;
                a.Text = aNew.Text;
                a.Score = scoreANew;
                std::swap(result[i], result[i + 1]);
                swapped = true;
            }
        }
    }
    PELVARO_RETHROW("%s.DefragLayout", ClassName());
    return swapped;
}

// Starts from empty lists, so the finder can be run again; the limits and PageCount must be set
// before. An empty image string leaves Result empty without an error, whereas letters without any
// candidate raise one.
void TPluginAutofillPageLayoutPatternFinder::Execute(const TPluginProjektDefinition &definition,
                                                     const QString &imageAutofillId)
{
    PELVARO_TRY
    {
        Candidates.clear();
        Result.clear();
        BuildPatterns(definition.PageLayouts, definition.Width, definition.Height, Candidates);
        QStringList available;
        for (const auto &candidate : Candidates)
            available << candidate->Text;
        LogDebug(Format("Autofill Layouts available (cnt %d): %s", static_cast<int>(Candidates.size()),
                        available.join(QLatin1Char(' '))));
        ApplyLayouts(imageAutofillId, Candidates, Result, imageAutofillId.size(), PageCount, false, false);
        LogDebug(Format("Autofill Layouts used: %s", UsedLayouts(Result)));
        LogDebug(Format("Layout after first run: %s", PageLetters(Result)));
        if (FixedCount == 0) {
            // Skipped for a fixed count, where splitting would give pages with fewer images than
            // asked for. Splits that keep the quality come first, so that the forced ones only
            // have to fill the pages still lacking.
            ExpandLayouts(Candidates, Result, PageCount);
            SplitForEveryPage(Candidates, Result, PageCount);
            LogDebug(Format("Layout after expanding: %s", PageLetters(Result)));
        }
        if (definition.Sided == TPluginProjektPageLayoutSideMode::smDouble) {
            LogDebug(QStringLiteral("Defragmenting layouts"));
            DefragLayout(Result);
            LogDebug(Format("Layout after defragmenting: %s", PageLetters(Result)));
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName());
}

} // namespace pelvaro
