/*
 * Plays the editor's part for a controller under test: calls that would alter the book become text
 * lines in a journal, and only layout ids are really changed. The undo records write into the same
 * journal, so a test can check the order of changes and undo steps. Fields set beforehand make a
 * call throw or return another value. Calls are journalled before they can fail, so a failed
 * attempt also leaves its line.
 */
#include "fakelayoutauswahleditor.h"

#include "plugin/common/model/upluginprojektusertemplate.h"
#include "system/uexception.h"

namespace pelvaro::test {

namespace {

// An undo record that writes what became of it into the journal.
class FakeAuswahlUndo : public TLayoutEditorActionExternal
{
public:
    // Keeps a reference to the editor's journal, so a record must not be discarded after the
    // editor is gone.
    FakeAuswahlUndo(QStringList &journal, int kind) : m_journal(journal), m_kind(kind) {}
    void Undo() override {}
    void Discard() override { m_journal << QStringLiteral("undo %1 dropped").arg(m_kind); }
    int Kind() const { return m_kind; }

private:
    QStringList &m_journal;
    int m_kind;
};

// Joins the side names with "+" in the set's iteration order. An empty set gives an empty text, so
// the journal line then ends after "sides ".
QString fakeAuswahlSides(const TPluginProjektPageLayoutSideTypes &sides)
{
    QStringList names;
    for (TPluginProjektPageLayoutSideType s : sides)
        names << TPluginProjektPageLayoutSide::SideTypeToString(s);
    return names.join(QLatin1Char('+'));
}

} // namespace

// Destroys the former pages, so layout pointers fetched earlier become invalid. shown is stored
// unchecked; GetShownPageLayout handles an index out of range.
void FakeLayoutAuswahlEditor::SetPages(std::vector<std::unique_ptr<TPluginProjektPageLayout>> list, int shown)
{
    pages = std::move(list);
    current = shown;
}

TPluginProjektPageLayout *FakeLayoutAuswahlEditor::GetShownPageLayout() const
{
    // With six pages, -1 and 6 both give null, and so does any index while there are no pages.
    if (current < 0 || current >= static_cast<int>(pages.size()))
        return nullptr;
    return pages[static_cast<std::size_t>(current)].get();
}

TPluginProjektPageLayoutAreaBorder FakeLayoutAuswahlEditor::GetShownBorder(const TPluginProjektPageLayoutImageArea *area) const
{
    // Searches from the newest entry, since SetShownBorder appends without replacing: of two
    // borders for one area the later counts. Without an entry the area's stored border is
    // returned, so area must not be null then.
    for (auto it = shownBorders.rbegin(); it != shownBorders.rend(); ++it)
        if (it->first == area)
            return it->second;
    return area->Border;
}

void FakeLayoutAuswahlEditor::SetShownBorder(const TPluginProjektPageLayoutImageArea *area,
                                             const TPluginProjektPageLayoutAreaBorder &border)
{
    // The area's own Border stays as it was, which lets a test make the shown border differ from
    // the stored one.
    shownBorders.emplace_back(area, border);
}

// The callback is ignored; the record knows only its kind.
std::unique_ptr<TLayoutEditorActionExternal> FakeLayoutAuswahlEditor::CreatePageUndo(int kind, std::function<void()>)
{
    return std::make_unique<FakeAuswahlUndo>(journal, kind);
}

void FakeLayoutAuswahlEditor::AddUndoAction(std::unique_ptr<TLayoutEditorActionExternal> action)
{
    // The cast requires a record made by CreatePageUndo. It is destroyed when this call returns,
    // and the "dropped" line is written only by Discard.
    journal << QStringLiteral("undo %1 added").arg(static_cast<FakeAuswahlUndo *>(action.get())->Kind());
}

void FakeLayoutAuswahlEditor::ChangeLayout(const TPluginProjektPageLayout &templateLayout,
                                           const TPluginProjektPageLayoutSideTypes &sides,
                                           TPluginProjektPageLayoutSideType side, TPagesOfInterest which,
                                           bool keepContent, const TLayoutAuswahlProgress &progress)
{
    journal << QStringLiteral("change %1 pages %2 keep %3 sides %4")
                   .arg(templateLayout.Id)
                   .arg(static_cast<int>(which))
                   .arg(keepContent)
                   .arg(fakeAuswahlSides(sides));
    // Throws before any page is touched, so the layout ids stay unchanged after a failure.
    if (!failChange.isEmpty())
        throw Exception(failChange);
    // Inclusive range, by default just the shown page. With six pages and index 1 shown,
    // poiCurrentAndFollowing gives 1 to 5 and poiAll 0 to 5. With no pages poiAll ends at -1 and
    // the loop does not run.
    int from = current;
    int to = current;
    if (which == TPagesOfInterest::poiAll) {
        from = 0;
        to = GetPageCount() - 1;
    } else if (which == TPagesOfInterest::poiCurrentAndFollowing) {
        to = GetPageCount() - 1;
    }
    for (int i = from; i <= to; ++i) {
        // A side is changed if it is the one named or in the set. Only its layout id changes; the
        // areas stay.
        for (const auto &s : pages[static_cast<std::size_t>(i)]->Sides)
            if (s->SideType == side || sides.count(s->SideType))
                s->LayoutId = templateLayout.Id;
        // Progress counts from 1 within the range, after the page is done: pages 1 to 5 report 1
        // of 5 up to 5 of 5.
        if (progress)
            progress(i - from + 1, to - from + 1);
        // The test's own hook runs after the caller's callback. If either throws, the pages done
        // so far keep their new id.
        if (onProgress)
            onProgress(i - from + 1, to - from + 1);
    }
}

void FakeLayoutAuswahlEditor::InsertUserTemplate(const TPluginProjektUserTemplate &userTemplate, bool toFollowingPages,
                                                 const TLayoutAuswahlProgress &)
{
    journal << QStringLiteral("insert %1 onward %2").arg(userTemplate.GetName()).arg(toFollowingPages);
}

int FakeLayoutAuswahlEditor::ApplyTemplateBackground(const TPluginProjektPageLayout &templateLayout,
                                                     const TPluginProjektPageLayoutBackground &background,
                                                     TPluginProjektPageLayoutSideType, int mode)
{
    journal << QStringLiteral("background %1/%2 mode %3").arg(templateLayout.Id, background.Id).arg(mode);
    // Refusal is raised as EAbort, after the journal line.
    if (backgroundRefused)
        throw EAbort(QStringLiteral("cancelled due to existing background"));
    // A negative preset means none, so the requested mode is returned; 0 is a valid preset.
    return backgroundLastMode >= 0 ? backgroundLastMode : mode;
}

int FakeLayoutAuswahlEditor::ApplyImageBorder(TPluginProjektPageLayoutImageArea *area,
                                              TPluginProjektPageLayoutSideType, const QString &borderId,
                                              const QString &parameterValue, TColor colour, TBorderTarget target)
{
    // The colour is written in hexadecimal without padding, 255 as "ff". The area appears only as
    // 1 or 0, as a pointer value would differ between runs; null is accepted.
    journal << QStringLiteral("border %1 value %2 colour %3 target %4 area %5")
                   .arg(borderId, parameterValue)
                   .arg(colour, 0, 16)
                   .arg(static_cast<int>(target))
                   .arg(area ? 1 : 0);
    return borderLastTarget >= 0 ? borderLastTarget : static_cast<int>(target);
}

} // namespace pelvaro::test
