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
    for (int i = first; i < first + count && i < static_cast<int>(sourceFiles.size()); ++i)
        names << sourceFiles[i]->Path;
    return names;
}

void TPluginAutofillPageLayoutSideBuilder::ConfigureFinder(TPluginAutofillPageLayoutAbstractFinder &finder) const
{
    finder.FilenameAsTextRequired = FilenameAsTextRequired;
    finder.ImagesAsBackground = ImagesAsBackground;
    finder.FixedCount = FixedCount;
    finder.MaxPerPage = MaxPerPage;
    finder.NoTextAreaLayouts = NoTextAreaLayouts;
    finder.LayoutAllowed = LayoutAllowed;
}

int TPluginAutofillPageLayoutSideBuilder::FewestImagesAPage(const TPluginProjektDefinition &definition) const
{
    TPluginAutofillPageLayoutPatternFinder finder;
    ConfigureFinder(finder);
    TPluginAutofillPageLayoutPatternList candidates;
    finder.BuildPatterns(definition.PageLayouts, definition.Width, definition.Height, candidates);
    return candidates.empty() ? 0 : static_cast<int>(candidates.back()->Text.size());
}

int TPluginAutofillPageLayoutSideBuilder::PagesForImages(const TPluginAutofillPageLayoutAbstractFinder &finder,
                                                          const TPluginProjektDefinition &definition, int imageCount) const
{
    const int available = PagesAvailable > 0 ? PagesAvailable : PageCount;
    if (PageCount >= available || imageCount <= 0)
        return PageCount;
    TPluginAutofillPageLayoutPatternList candidates;
    finder.BuildPatterns(definition.PageLayouts, definition.Width, definition.Height, candidates);
    if (candidates.empty())
        return PageCount;
    // Longest first: the most images a page can take.
    const int most = static_cast<int>(candidates.front()->Text.size());
    const int needed = std::min(available, (imageCount + most - 1) / most);
    if (needed <= PageCount)
        return PageCount;
    LogInfo(Format("Autofill fills %d pages instead of %d: its layouts take at most %d images a page", needed,
                   PageCount, most));
    return needed;
}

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
        TPluginAutofillPageLayoutPatternFinder finder;
        ConfigureFinder(finder);
        const int pageCount = PagesForImages(finder, definition, count);
        finder.PageCount = pageCount;
        finder.Execute(definition, imageId);
        int fileIndex = 0;
        for (const auto &page : finder.Result) {
            if (fileIndex >= count || static_cast<int>(Mappings.size()) >= pageCount)
                break;
            auto mapping = std::make_unique<TPluginAutofillPageLayoutSideFilenames>();
            mapping->Layout = page->Layout;
            mapping->SideType = 0;
            mapping->FileNames = FileNames(sourceFiles, fileIndex, page->Text.size());
            fileIndex += page->Text.size();
            Mappings.push_back(std::move(mapping));
        }
        LogInfo(Format("Generated %d layout mappings", static_cast<int>(Mappings.size())));
    }
    PELVARO_RETHROW("%s.Execute", ClassName());
}

QString TPluginAutofillPageLayoutExistingSideBuilder::GetLayoutAutofillId(const TPluginProjektPageLayout &layout)
{
    QString letters;
    for (const auto &area : layout.Areas) {
        if (area->ClassName() != kImageAreaClass)
            continue;
        const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image || image->IsBackground())
            continue;
        if (area->Height < area->Width)
            letters += QLatin1Char('Q');
        else if (area->Width < area->Height)
            letters += QLatin1Char('H');
        else
            letters += QLatin1Char('*');
    }
    return letters;
}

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
        if (i < 0)
            i = firstFree([](QChar) { return true; });
        placed[i] = true;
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
            const bool last = i >= layouts.size() - 1;
            const auto *layout = last ? layouts.last() : layouts[i];
            const int slotCount = layout->GetAreaCount(kImageAreaClass, false);
            if (slotCount == 0 && last) {
                LogWarning(QStringLiteral("Terminating sidebuilder - no layouts with images left."));
                break;
            }
            FixedCount = slotCount;
            if (step == TStep::CountImages) {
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
