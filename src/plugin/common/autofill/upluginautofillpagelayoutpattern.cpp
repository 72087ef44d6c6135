/*
 * Scores how well a page's image string fits the slots of a layout. Both strings are compared
 * position by position, and the share of matches becomes a whole percentage through AutofillRound.
 * Text can hold either side of the comparison: CalcMatchingPoints takes the image string as its
 * argument, while RecalcScore swaps the pattern into Text for the length of the call.
 */
#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"

#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uexception.h"

#include <cmath>

namespace pelvaro {

int AutofillRound(double value)
{
    const double down = std::floor(value);
    const double diff = value - down;
    if (diff > 0.5)
        return static_cast<int>(down) + 1;
    if (diff < 0.5)
        return static_cast<int>(down);
    const int d = static_cast<int>(down);
    // 1 match of 8 is 12.5 and gives 12; 3 of 8 are 37.5 and give 38.
    return d % 2 == 0 ? d : d + 1;
}

TPluginAutofillPageLayoutPattern::TPluginAutofillPageLayoutPattern(const TPluginProjektPageLayout *layout, QString text,
                                                                   QString prefix)
    : Text(std::move(text)), Layout(layout), Prefix(std::move(prefix))
{
}

void TPluginAutofillPageLayoutPattern::Assign(const TPluginAutofillPageLayoutPattern &source)
{
    Text = source.Text;
    Prefix = source.Prefix;
    Layout = source.Layout;
    Score = source.Score;
}

int TPluginAutofillPageLayoutPattern::CalcMatchingPoints(const QString &imageAutofillId)
{
    const int length = Text.size();
    if (imageAutofillId.size() > length)
        throw ApplicationException(Format("%s.CalcMatchingPoints: Images with autofillid %s may not fit in layoutId %s",
                                          ClassName(), imageAutofillId, Text));
    const QString s = imageAutofillId.leftJustified(length, QLatin1Char('-'));
    int matches = 0;
    for (int i = 0; i < length; ++i) {
        if (s[i] == Text[i] || s[i] == QLatin1Char('*') || Text[i] == QLatin1Char('*'))
            ++matches;
    }
    // Against "QH*" the images "QQ" become "QQ-" and match 2 of 3, so 67. A prefix is stricter:
    // unless it starts with "*", the first image letter must equal its first letter, and there
    // even a "*" scores 0.
    if (length == 0)
        Score = 0;
    else if (!Prefix.isEmpty() && Prefix[0] != QLatin1Char('*') && (s.isEmpty() || s[0] != Prefix[0]))
        Score = 0;
    else
        Score = AutofillRound(matches * 100.0 / length);
    return Score;
}

QString TPluginAutofillPageLayoutPattern::PatternString() const
{
    return Prefix + (Layout ? Layout->AutofillId : QString());
}

int TPluginAutofillPageLayoutPattern::RecalcScore()
{
    const QString own = Text;
    Text = PatternString();
    try {
        CalcMatchingPoints(own);
    } catch (...) {
        // An image string longer than the pattern raises here, so Text is put back before the
        // exception goes on.
        Text = own;
        throw;
    }
    Text = own;
    return Score;
}

QString TPluginAutofillPageLayoutPattern::JoinTexts(const QList<TPluginAutofillPageLayoutPattern *> &patterns)
{
    QStringList texts;
    for (const auto *pattern : patterns)
        texts << pattern->Text;
    return texts.join(QLatin1Char(' '));
}

} // namespace pelvaro
