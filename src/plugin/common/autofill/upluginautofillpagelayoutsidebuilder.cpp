/*
 * Divides the images of an autofill run among pages and records the result in Mappings, in page
 * order. Both strategies first call PrepareFiles, which fills the orientation cache that the later
 * letter strings come from. The pattern strategy then plans the pages, spreads the images over
 * groups of them and maps group after group. The existing-layout strategy walks its layouts twice:
 * the first walk counts the slots the images can fill, the second uses that total to decide how
 * many images a page may skip.
 */
#include "plugin/common/autofill/upluginautofillpagelayoutsidebuilder.h"

#include "plugin/common/autofill/upluginautofillpagelayoutfinder.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/image/uimageresolutionreader.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <algorithm>
#include <cmath>

namespace pelvaro {

namespace {

const QString kImageAreaClass = QStringLiteral("TPluginProjektPageLayoutImageArea");

} // namespace

// The letter is cached only after a successful read, so PrepareFiles does the reading and later
// calls for the same path just look it up.
QChar TPluginAutofillPageLayoutSideBuilder::Orientation(const QString &fileName)
{
    const auto found = m_orientations.constFind(fileName);
    if (found != m_orientations.constEnd())
        return *found;
    TImageResolutionReader reader;
    reader.Read(fileName);
    const QChar letter = reader.Height() < reader.Width() ? QLatin1Char('Q') : QLatin1Char('H');
    m_orientations.insert(fileName, letter);
    return letter;
}

QString TPluginAutofillPageLayoutSideBuilder::GetImageAutofillId(const QStringList &fileNames, int length)
{
    QString result;
    result.reserve(length);
    for (int i = 0; i < length; ++i) {
        if (i >= fileNames.size() || fileNames[i].isEmpty())
            result += QLatin1Char('*');
        else
            result += Orientation(fileNames[i]);
    }
    return result;
}

void TPluginAutofillPageLayoutSideBuilder::PrepareFiles(const TSourceFiles &sourceFiles, TSourceFiles &readable)
{
    m_orientations.clear();
    UnreadableFiles.clear();
    readable.clear();
    for (const auto &file : sourceFiles) {
        try {
            Orientation(file->Path);
        } catch (const EAbort &) {
            // An abort has to end the whole run instead of counting as one more unreadable file,
            // so it is caught ahead of the general handler.
            throw;
        } catch (const std::exception &e) {
            LogWarning(Format("Autofill leaves out %s: %s", file->Path, ExceptionChainText(e)));
            UnreadableFiles << file->Path;
            continue;
        }
        readable.push_back(std::make_unique<TPluginAutofillSourceFile>(*file));
    }
}

QStringList TPluginAutofillPageLayoutSideBuilder::FileNames(
    const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles, int first, int count)
{
    QStringList names;
    // The list may end early: first 8 and count 5 on 10 files give 2 names. ForEachLayout counts
    // on this to find the slots that really get an image.
    for (int i = first; i < first + count && i < static_cast<int>(sourceFiles.size()); ++i)
        names << sourceFiles[i]->Path;
    return names;
}

void TPluginAutofillPageLayoutSideBuilder::ConfigureFinder(TPluginAutofillPageLayoutAbstractFinder &finder,
                                                           const TPluginProjektDefinition &definition,
                                                           int pageIndex) const
{
    finder.FilenameAsTextRequired = FilenameAsTextRequired;
    finder.ImagesAsBackground = ImagesAsBackground;
    finder.FixedCount = FixedCount;
    finder.MaxPerPage = MaxPerPage;
    finder.NoTextAreaLayouts = NoTextAreaLayouts;
    finder.LayoutAllowed = nullptr;
    if (LayoutAllowed)
        finder.LayoutAllowed = [this, pageIndex](const TPluginProjektPageLayout &layout) {
            return LayoutAllowed(layout, pageIndex);
        };
    // A page none of whose layouts is left by the options (no text areas,
    // room for information texts) takes its layouts without them: it is
    // filled, not left empty.
    const auto anyCandidate = [&] {
        TPluginAutofillPageLayoutPatternList candidates;
        finder.BuildPatterns(definition.PageLayouts, definition.Width, definition.Height, candidates);
        return !candidates.empty();
    };
    // Both counts are off while the options are probed, so an option is not dropped merely because
    // no layout has the wanted size. The text-area option is probed first and the other one with
    // its outcome, so information texts can survive where the two together left nothing.
    finder.FixedCount = 0;
    finder.MaxPerPage = 0;
    if (finder.NoTextAreaLayouts && !anyCandidate())
        finder.NoTextAreaLayouts = false;
    if (finder.FilenameAsTextRequired && !anyCandidate())
        finder.FilenameAsTextRequired = false;
    finder.MaxPerPage = MaxPerPage;
    finder.FixedCount = FixedCount;
    // MaxPerPage is back in force here, while the fixed count is off so that layouts of other
    // lengths are listed too. If Nearest returns nothing above 0, the wanted count stands.
    if (FixedCount > 0) {
        finder.FixedCount = 0;
        TPluginAutofillPageLayoutPatternList candidates;
        finder.BuildPatterns(definition.PageLayouts, definition.Width, definition.Height, candidates);
        QList<int> counts;
        for (const auto &candidate : candidates)
            counts << static_cast<int>(candidate->Text.size());
        const int nearest = TPluginAutofillRoom::Nearest(counts, FixedCount);
        finder.FixedCount = nearest > 0 ? nearest : FixedCount;
        if (finder.FixedCount != FixedCount)
            LogDebug(Format("Autofill takes %d images a page instead of %d on page %d: no layout there takes %d",
                            finder.FixedCount, FixedCount, pageIndex, FixedCount));
    }
}

// Works out how few and how many images each page can take. The candidates are built once per
// kind: its first page sets the figures and later pages look them up.
std::vector<TPluginAutofillPageLayoutSideBuilder::TPlannedPage> TPluginAutofillPageLayoutSideBuilder::PlanPages(
    const TPluginProjektDefinition &definition) const
{
    const int count = Pages.empty() ? std::max(PagesAvailable, PageCount) : static_cast<int>(Pages.size());
    std::vector<TPlannedPage> plan;
    // Pages alike may take the same layouts; the shortest and longest of each kind.
    QList<QList<bool>> kinds;
    QList<QPair<int, int>> figures;
    for (int i = 0; i < count; ++i) {
        TPlannedPage page;
        page.PageIndex = Pages.empty() ? i : Pages[static_cast<size_t>(i)].PageIndex;
        page.KeptSlots = Pages.empty() ? QString() : Pages[static_cast<size_t>(i)].KeptSlots;
        if (!page.KeptSlots.isEmpty()) {
            // A page that keeps its layout takes exactly as many images as it has empty slots. Its
            // Kind of -1 must never index figures, hence the continue.
            page.Kind = -1;
            page.Fewest = page.Most = page.KeptSlots.size();
            plan.push_back(page);
            continue;
        }
        // The key of a kind is one flag per template layout. Layouts that take no part count as
        // false, so a rule that differs only on them does not split pages into two kinds. Without
        // LayoutAllowed the key stays empty and all pages laid out anew share kind 0.
        QList<bool> allowed;
        if (LayoutAllowed)
            for (const auto &layout : definition.PageLayouts)
                allowed << (TPluginAutofillPageLayoutAbstractFinder::TakesPart(*layout)
                            && LayoutAllowed(*layout, page.PageIndex));
        page.Kind = kinds.indexOf(allowed);
        if (page.Kind < 0) {
            TPluginAutofillPageLayoutPatternFinder finder;
            ConfigureFinder(finder, definition, page.PageIndex);
            TPluginAutofillPageLayoutPatternList candidates;
            finder.BuildPatterns(definition.PageLayouts, definition.Width, definition.Height, candidates);
            // Longest first.
            figures << (candidates.empty() ? qMakePair(0, 0)
                                           : qMakePair(static_cast<int>(candidates.back()->Text.size()),
                                                       static_cast<int>(candidates.front()->Text.size())));
            kinds << allowed;
            page.Kind = static_cast<int>(kinds.size()) - 1;
        }
        page.Fewest = figures[page.Kind].first;
        page.Most = figures[page.Kind].second;
        plan.push_back(page);
    }
    return plan;
}

int TPluginAutofillPageLayoutSideBuilder::FewestImages(const TPluginProjektDefinition &definition) const
{
    int fewest = 0;
    for (const TPlannedPage &page : PlanPages(definition))
        fewest += page.Fewest;
    return fewest;
}

// Returns one share per group, not per page. Execute forms the same groups again by itself, so a
// change to the grouping here must be made there too, or the shares land on the wrong pages. The
// shares come from one common level for all pages laid out anew, then rounded to whole images.
std::vector<int> TPluginAutofillPageLayoutSideBuilder::SpreadImages(const std::vector<TPlannedPage> &plan, int pages,
                                                                     int imageCount)
{
    // The groups in order: a kept page alone, a run of pages alike together.
    struct TGroup
    {
        bool kept = false;
        int most = 0;
        QList<int> members;
    };
    std::vector<TGroup> groups;
    int keptSlots = 0;
    int oneEach = 0;
    int most = 0;
    for (int i = 0; i < pages; ++i) {
        const TPlannedPage &page = plan[static_cast<size_t>(i)];
        const bool kept = !page.KeptSlots.isEmpty();
        if (kept || groups.empty() || groups.back().kept || plan[static_cast<size_t>(i - 1)].Kind != page.Kind)
            groups.push_back(TGroup{kept, 0, {}});
        groups.back().most += page.Most;
        groups.back().members << i;
        if (kept) {
            keptSlots += page.Most;
        } else {
            // A page whose layouts take no image asks for none, which also keeps oneEach from
            // exceeding most, as the clamp below needs.
            oneEach += std::min(page.Most, 1);
            most += page.Most;
        }
    }
    // Every page laid out anew gets an image first, the kept pages' empty
    // slots what is left of the images, and what is left then goes to the
    // other pages again, up to what they hold.
    const int laidOut = std::clamp(imageCount - keptSlots, std::min(imageCount, oneEach), most);
    // With 4 kept slots and three other pages of up to 2 images each, 5 images give laidOut =
    // clamp(1, 3, 6) = 3 and leave 2 for the kept pages; 10 images give 6 and 4. With 12 images
    // both sides are full and 2 images get no place.
    int keptLeft = std::clamp(imageCount - laidOut, 0, keptSlots);
    // Evenly: each page level at t images, within what its layouts take (at
    // least one where the images allow all pages one).
    const double atLeast = laidOut >= oneEach ? 1.0 : 0.0;
    // At t = 1.5, pages with a Most of 1 and 4 give 1 + 1.5 = 2.5. The sum never falls as t rises,
    // which the bisection depends on.
    const auto atLevel = [&](double t, const TGroup &group) {
        double sum = 0;
        for (int i : group.members) {
            const double pageMost = plan[static_cast<size_t>(i)].Most;
            sum += std::clamp(t, std::min(atLeast, pageMost), pageMost);
        }
        return sum;
    };
    double low = 0;
    double high = 0;
    for (const TPlannedPage &page : plan)
        high = std::max<double>(high, page.Most);
    // high stays a level that reaches laidOut, while low moves up only to levels that fall short.
    // After 64 halvings high is the lowest sufficient level to the precision of a double, which is
    // why the shares are taken from high.
    for (int step = 0; step < 64; ++step) {
        const double t = (low + high) / 2;
        double sum = 0;
        for (const TGroup &group : groups)
            if (!group.kept)
                sum += atLevel(t, group);
        (sum < laidOut ? low : high) = t;
    }
    // Whole images: each group its share rounded down, the images left one by
    // one to the largest remainders (earlier groups first among equal ones).
    std::vector<int> shares(groups.size(), 0);
    std::vector<double> remainders(groups.size(), -1);
    int given = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].kept)
            continue;
        // Example: 5 images for a run of 2 pages and a run of 1, each page holding up to 4, meet
        // at level 1.67. The shares 3.33 and 1.67 are rounded down to 3 and 1, and the image left
        // goes to the second run for its larger remainder: 3 and 2.
        const double share = std::min<double>(atLevel(high, groups[g]), groups[g].most);
        shares[g] = static_cast<int>(std::floor(share));
        remainders[g] = share - shares[g];
        given += shares[g];
    }
    // (A level a hair too high never gives more than there are.)
    for (size_t g = groups.size(); given > laidOut && g-- > 0;)
        while (!groups[g].kept && given > laidOut && shares[g] > 0) {
            --shares[g];
            --given;
        }
    while (given < laidOut) {
        size_t best = groups.size();
        for (size_t g = 0; g < groups.size(); ++g)
            if (!groups[g].kept && shares[g] < groups[g].most && (best == groups.size() || remainders[g] > remainders[best]))
                best = g;
        if (best == groups.size())
            break;
        ++shares[best];
        // Ranks the group below every real remainder, so the others have their turn before it gets
        // another image.
        remainders[best] = -1;
        ++given;
    }
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].kept) {
            // Kept pages are served in page order, each up to its full number of slots before the
            // next: 3 images on two pages of 2 slots give 2 and 1.
            shares[g] = std::min(keptLeft, groups[g].most);
            keptLeft -= shares[g];
        }
    return shares;
}

// Lets one finder lay out a whole run of pages alike from its slice of the letters. It adds
// exactly as many mappings as the run has pages, whatever the finder returns, so that the mappings
// of the next group still start at their own page.
void TPluginAutofillPageLayoutSideBuilder::MapRun(const TPluginProjektDefinition &definition, const TSourceFiles &files,
                                                  const QString &letters, int first, int count, int pages, int pageIndex)
{
    int made = 0;
    if (count > 0) {
        TPluginAutofillPageLayoutPatternFinder finder;
        ConfigureFinder(finder, definition, pageIndex);
        finder.PageCount = pages;
        finder.Execute(definition, letters.mid(first, count));
        int fileIndex = first;
        for (const auto &page : finder.Result) {
            if (fileIndex >= first + count || made >= pages)
                break;
            auto mapping = std::make_unique<TPluginAutofillPageLayoutSideFilenames>();
            mapping->Layout = page->Layout;
            mapping->SideType = 0;
            mapping->FileNames = FileNames(files, fileIndex, page->Text.size());
            fileIndex += page->Text.size();
            Mappings.push_back(std::move(mapping));
            ++made;
        }
    }
    // Pages the run's images did not reach stay as they are.
    for (; made < pages; ++made)
        Mappings.push_back(std::make_unique<TPluginAutofillPageLayoutSideFilenames>());
}

void TPluginAutofillPageLayoutSideBuilder::MapKeptPage(const TSourceFiles &files, const QString &letters, int first,
                                                       int count, const QString &emptySlots)
{
    auto mapping = std::make_unique<TPluginAutofillPageLayoutSideFilenames>();
    mapping->FileNames = FileNames(files, first, count);
    if (count > 0) {
        // The images in the order that fits the empty slots best.
        TPluginAutofillPageLayoutPattern pattern(nullptr, emptySlots, QString());
        // ArrangeImages raises when the lengths differ, so slots without an image are filled up
        // with "*", and surplus letters would be cut. For slots "QHH" the images "HQ" go in as
        // "HQ*".
        const QString part = letters.mid(first, count).leftJustified(emptySlots.size(), QLatin1Char('*'), true);
        QString arranged;
        TPluginAutofillPageLayoutExistingSideBuilder::ArrangeImages(part, pattern, mapping->FileNames, arranged);
    }
    Mappings.push_back(std::move(mapping));
}

// Pages are added to the planned ones while their longest layouts cannot hold the images: 13
// images on pages of at most 1 turn 12 pages into 13, if there are that many. Empty mappings are
// dropped from the end only, since a gap between filled pages has to keep its place.
void TPluginAutofillPageLayoutSideBuilder::Execute(
    const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &allFiles,
    const TPluginProjektDefinition &definition, const QList<const TPluginProjektPageLayout *> *)
{
    PELVARO_TRY
    {
        LogInfo(Format("Using sidebuilder: %s", ClassName()));
        Mappings.clear();
        TSourceFiles sourceFiles;
        PrepareFiles(allFiles, sourceFiles);
        const int count = static_cast<int>(sourceFiles.size());
        const QString imageId = GetImageAutofillId(FileNames(sourceFiles, 0, count), count);
        LogDebug(QStringLiteral("AutofillId for files: ") + imageId);
        const std::vector<TPlannedPage> plan = PlanPages(definition);

        // The pages planned, and more where even the longest layouts they may
        // take need them for the images.
        const int available = static_cast<int>(plan.size());
        int pages = std::min(PageCount, available);
        int capacity = 0;
        int most = 0;
        for (int i = 0; i < available; ++i) {
            most = std::max(most, plan[static_cast<size_t>(i)].Most);
            if (i < pages)
                capacity += plan[static_cast<size_t>(i)].Most;
        }
        while (pages < available && capacity < count)
            capacity += plan[static_cast<size_t>(pages++)].Most;
        if (pages > PageCount)
            LogInfo(Format("Autofill fills %d pages instead of %d: its layouts take at most %d images a page", pages,
                           PageCount, most));

        if (count > 0 && pages > 0 && capacity == 0)
            throw ApplicationException(Format("Absolutly no layout found for AImageAutofillId %s", imageId));
        const std::vector<int> shares = SpreadImages(plan, pages, count);
        int fileIndex = 0;
        size_t group = 0;
        for (int i = 0; i < pages; ++group) {
            const TPlannedPage &page = plan[static_cast<size_t>(i)];
            const int share = shares[group];
            if (!page.KeptSlots.isEmpty()) {
                MapKeptPage(sourceFiles, imageId, fileIndex, share, page.KeptSlots);
                ++i;
            } else {
                // A run ends where SpreadImages starts a new group: at a kept page or at another
                // kind.
                int end = i + 1;
                while (end < pages && plan[static_cast<size_t>(end)].KeptSlots.isEmpty()
                       && plan[static_cast<size_t>(end)].Kind == page.Kind)
                    ++end;
                // The index of the first page stands for the run, because pages of one kind are
                // allowed the same layouts.
                MapRun(definition, sourceFiles, imageId, fileIndex, share, end - i, page.PageIndex);
                i = end;
            }
            fileIndex += share;
        }
        while (!Mappings.empty() && Mappings.back()->FileNames.isEmpty())
            Mappings.pop_back();
        LogInfo(Format("Generated %d layout mappings", static_cast<int>(Mappings.size())));
    }
    PELVARO_RETHROW("%s.Execute", ClassName());
}

// There must be as many letters as the slots ForEachLayout gets from GetAreaCount, because
// BuildImageLayout cuts its parts to that count and ArrangeImages raises on a different length.
QString TPluginAutofillPageLayoutExistingSideBuilder::GetLayoutAutofillId(const TPluginProjektPageLayout &layout)
{
    QString letters;
    for (const auto &area : layout.Areas) {
        if (area->ClassName() != kImageAreaClass)
            continue;
        const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image || image->IsBackground())
            continue;
        letters += AutofillSlotLetter(*area);
    }
    return letters;
}

// Goes through the slots from left to right and gives each the first free image with the same
// letter, else a free "*", else the first one free. For slots "QHH" and letters "HQ*" the order as
// it came matches only the last position and scores 33; the arranged letters "QH*" match
// everywhere and score 100, so the names become second, first, empty.
int TPluginAutofillPageLayoutExistingSideBuilder::ArrangeImages(const QString &part,
                                                                TPluginAutofillPageLayoutPattern &pattern,
                                                                QStringList &names, QString &arrangedLetters)
{
    if (part.size() != pattern.Text.size())
        throw ApplicationException(
            Format("Different length images autofillid %s and layout.autofillid %s", part, pattern.Text));
    const int asCame = pattern.CalcMatchingPoints(part);
    std::vector<bool> placed(part.size(), false);
    QStringList arrangedNames;
    arrangedLetters.clear();
    const auto firstFree = [&](auto &&accept) {
        for (int i = 0; i < part.size(); ++i) {
            if (!placed[i] && accept(part[i]))
                return i;
        }
        return -1;
    };
    for (const QChar slot : pattern.Text) {
        int i = firstFree([slot](QChar c) { return c == slot; });
        if (i < 0)
            i = firstFree([](QChar c) { return c == QLatin1Char('*'); });
        // Part and pattern are equally long and each slot uses up one letter, so this last search
        // finds something and i is a valid index after it.
        if (i < 0)
            i = firstFree([](QChar) { return true; });
        placed[i] = true;
        // names can be shorter than part when the files run out; the empty name holds the slot, so
        // later names do not move up.
        arrangedNames << (i < names.size() ? names[i] : QString());
        arrangedLetters += part[i];
    }
    TPluginAutofillPageLayoutPattern copy(pattern);
    const int arranged = copy.CalcMatchingPoints(arrangedLetters);
    if (arranged > asCame) {
        names = arrangedNames;
        return arranged;
    }
    return asCame;
}

// Slides a window as long as the page's slots over the next images, from no skip up to k skips,
// and keeps the best position. With 12 images and 10 slots left on 4 pages, x is 0.5 and k is 1,
// so the windows starting at the first and the second image are compared. fileIndex moves on only
// by the images skipped; ForEachLayout adds the slots.
void TPluginAutofillPageLayoutExistingSideBuilder::BuildImageLayout(
    const TPluginProjektPageLayout *layout, int page, int &fileIndex,
    const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles)
{
    PELVARO_TRY
    {
        const int f = fileIndex;
        const int slotCount = FixedCount;
        // The slots left are those not yet filled: the images skipped so far
        // took none, so the surplus shrinks by each skip and the walk never
        // skips the images the last pages need.
        const int available = std::max(0, AvailableSlots - (f - SkippedSoFar));
        const int remaining = static_cast<int>(sourceFiles.size()) - f;
        const int pagesLeft = std::max(1, PageCount - page);
        const double x = static_cast<double>(remaining - available) / pagesLeft;
        const int k = x <= 0.1 ? 0 : static_cast<int>(std::ceil(x));
        LastSkipAllowance = k;
        LogDebug(Format("Building Layout %d, ImageSlots avail %d, ImagesRemaining %d, PageCountRemaining %d,ImageAbweichung %d",
                        page, available, remaining, pagesLeft, k));
        TPluginAutofillPageLayoutPattern pattern(layout, GetLayoutAutofillId(*layout), QString());
        const QStringList window = FileNames(sourceFiles, f, k + slotCount);
        const QString letters = GetImageAutofillId(window, k + slotCount);
        std::vector<TLayoutOptimization> tried;
        for (int q = 0; q <= k; ++q) {
            const QString part = letters.mid(q, slotCount);
            // A "*" after a skip means the window ran past the last image, so larger skips would
            // only leave more slots empty. Without a skip it is accepted, because a last page with
            // too few images must still be built.
            if (q > 0 && part.contains(QLatin1Char('*')))
                break;
            QStringList names = window.mid(q, slotCount);
            TLayoutOptimization option;
            option.SkippedImages = q;
            option.Score = ArrangeImages(part, pattern, names, option.ArrangedLetters);
            option.FileNames = names;
            tried.push_back(std::move(option));
        }
        std::stable_sort(tried.begin(), tried.end(), [](const auto &a, const auto &b) {
            // The better fit wins; at equal scores the smaller skip does, so an image is passed by
            // only when that gains points.
            if (a.Score != b.Score)
                return a.Score > b.Score;
            return a.SkippedImages < b.SkippedImages;
        });
        if (tried.empty())
            throw ApplicationException(QStringLiteral("Unsupported Argument: Optimized List is empty"));
        const auto &best = tried.front();
        if (best.SkippedImages > 0)
            LogDebug(Format("Images skipped %d using Layout %s in %s", best.SkippedImages, best.ArrangedLetters, letters));
        fileIndex += best.SkippedImages;
        SkippedSoFar += best.SkippedImages;
        auto mapping = std::make_unique<TPluginAutofillPageLayoutSideFilenames>();
        mapping->Layout = layout;
        mapping->FileNames = best.FileNames;
        Mappings.push_back(std::move(mapping));
    }
    PELVARO_RETHROW("%s.BuildImageLayout", ClassName());
}

void TPluginAutofillPageLayoutExistingSideBuilder::ForEachLayout(
    TStep step, const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles,
    const QList<const TPluginProjektPageLayout *> &layouts)
{
    PELVARO_TRY
    {
        int f = 0;
        for (int i = 0; f < static_cast<int>(sourceFiles.size()) && i < PageCount; ++i) {
            // Pages beyond the list repeat its last layout: with 3 layouts and 5 pages, pages 2 to
            // 4 use the third. The list must not be empty, which Execute checks.
            const bool last = i >= layouts.size() - 1;
            const auto *layout = last ? layouts.last() : layouts[i];
            const int slotCount = layout->GetAreaCount(kImageAreaClass, false);
            // The last layout serves all remaining pages, so none of them could take an image. An
            // earlier layout without image slots does not stop the walk; its page gets a mapping
            // with no files.
            if (slotCount == 0 && last) {
                LogWarning(QStringLiteral("Terminating sidebuilder - no layouts with images left."));
                break;
            }
            // Hands this page's slot count to BuildImageLayout, overwriting a FixedCount set by
            // the caller.
            FixedCount = slotCount;
            if (step == TStep::CountImages) {
                // Counts the files found rather than the slots: 3 slots with 2 images left add 2.
                PELVARO_TRY { AvailableSlots += FileNames(sourceFiles, f, slotCount).size(); }
                PELVARO_RETHROW("%s.CountImages", ClassName());
            } else {
                BuildImageLayout(layout, i, f, sourceFiles);
            }
            f += slotCount;
        }
    }
    PELVARO_RETHROW("%s.ForEachLayout", ClassName());
}

// The count has to be finished before the build, because the skip allowance of the first page
// already depends on the total. The counters add up during a walk, so each run resets them first.
void TPluginAutofillPageLayoutExistingSideBuilder::Execute(
    const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &allFiles,
    const TPluginProjektDefinition &definition, const QList<const TPluginProjektPageLayout *> *existingLayouts)
{
    int pass = 0;
    PELVARO_TRY
    {
        LogInfo(Format("Using sidebuilder: %s; LayoutShuffling: %s", ClassName(),
                       definition.AutofillOptions.LayoutShufflingDisabled));
        if (!existingLayouts || existingLayouts->isEmpty())
            throw ApplicationException(Format("Unsupported Argument: no LayoutExisting passed for %s", ClassName()));
        Mappings.clear();
        TSourceFiles sourceFiles;
        PrepareFiles(allFiles, sourceFiles);
        AvailableSlots = 0;
        LastSkipAllowance = 0;
        SkippedSoFar = 0;
        pass = 1;
        ForEachLayout(TStep::CountImages, sourceFiles, *existingLayouts);
        pass = 2;
        ForEachLayout(TStep::BuildImageLayout, sourceFiles, *existingLayouts);
    }
    PELVARO_RETHROW("%s.Execute(DebugLevel %d)", ClassName(), pass);
}

} // namespace pelvaro
