/*
 * Parses conditions such as "{Mode}=2", fills in their variables and shows or hides the bound
 * controls by the result. A condition is split and checked once when it is added, then evaluated
 * against the evaluator's Variables and, for names those lack, against process-wide providers.
 * Each evaluator enters itself in the shared registry for its lifetime, so NotifyChanged can
 * reapply the conditions of all of them. Variables must be filled before a condition is added,
 * because adding it applies it at once.
 */
#include "uskinexpression.h"

#include "uskinguicontrol.h"
#include "uskinvalues.h"
#include "system/uexception.h"

#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <map>

namespace pelvaro {

namespace SkinVariables {
namespace {
// Shared by all pages and used without a lock, so its users have to stay on one thread. The
// evaluator pointers are not owned; each evaluator removes itself in its destructor.
struct Registry
{
    std::map<int, std::function<std::optional<QString>(const QString &)>> providers;
    int nextId = 1;
    std::uint64_t counter = 0;
    std::vector<TSkinControlExpressionEvaluator *> evaluators;
};
Registry &Reg()
{
    // Built on first use, so registration also works from the initializers of other static
    // objects.
    static Registry r;
    return r;
}
} // namespace

int RegisterProvider(std::function<std::optional<QString>(const QString &name)> provider)
{
    // Ids start at 1 and are not reused, so an id kept after UnregisterProvider cannot remove a
    // later provider.
    const int id = Reg().nextId++;
    Reg().providers.emplace(id, std::move(provider));
    return id;
}

void UnregisterProvider(int id)
{
    Reg().providers.erase(id);
}

std::optional<QString> Lookup(const QString &name)
{
    // The map is ordered by id, so providers are asked in order of registration and the first one
    // with a value wins. An empty string counts as an answer; only nullopt passes the question on.
    for (const auto &p : Reg().providers)
        if (auto v = p.second(name))
            return v;
    return std::nullopt;
}

void NotifyChanged()
{
    // Raised before the updates, so code running inside them already sees the new count.
    ++Reg().counter;
    // Iterates a copy, because an update may run code that creates an evaluator, and the growing
    // vector would invalidate the loop.
    const auto evaluators = Reg().evaluators;
    for (TSkinControlExpressionEvaluator *e : evaluators)
        e->Update();
}

std::uint64_t ChangeCounter()
{
    return Reg().counter;
}

void AddEvaluator(TSkinControlExpressionEvaluator *e)
{
    Reg().evaluators.push_back(e);
}

void RemoveEvaluator(TSkinControlExpressionEvaluator *e)
{
    auto &v = Reg().evaluators;
    v.erase(std::remove(v.begin(), v.end(), e), v.end());
}
} // namespace SkinVariables

// Splits at the first run of comparator characters: "{A}!=1" gives Left "{A}", "!=" and Right "1".
// Spaces are kept as part of the operands. Text without a comparator, or with one such as "<" or
// "==", raises and leaves Comparator at None.
void TSkinExpression::FromString(const QString &text)
{
    PELVARO_TRY
    {
        Left.clear();
        Right.clear();
        Comparator = TSkinComparator::None;
        QString comparator;
        int phase = 0;
        auto isComparatorChar = [](QChar c) { return c == u'!' || c == u'<' || c == u'=' || c == u'>'; };
        for (const QChar c : text) {
            if (phase == 0) {
                if (isComparatorChar(c)) {
                    phase = 1;
                    comparator += c;
                } else {
                    Left += c;
                }
            } else if (phase == 1) {
                // The character that ends the comparator is already the first one of the right
                // side. In "{A}=" none follows, so Right stays empty and the condition tests for
                // an empty value.
                if (!isComparatorChar(c)) {
                    phase = 2;
                    Right += c;
                } else {
                    comparator += c;
                }
            } else {
                // Later comparator characters are plain text here: "a=b=c" compares "a" with
                // "b=c".
                Right += c;
            }
        }
        if (comparator == QLatin1String("="))
            Comparator = TSkinComparator::Equal;
        else if (comparator == QLatin1String("!="))
            Comparator = TSkinComparator::NotEqual;
        else
            throw Exception(Format("Unsupported comparator '%s'", comparator));
    }
    PELVARO_RETHROW("%s.FromString", QStringLiteral("TSkinExpression"))
}

// Runs on each operand after the split, so a value that contains "=" cannot change the comparator.
// The page's own variables are replaced first and therefore take precedence over the providers.
QString TSkinExpression::Substitute(const QString &text, const QStringList *variables)
{
    if (!text.contains(u'{'))
        return text;
    QString out = text;
    if (variables) {
        for (const QString &line : *variables) {
            // Only the first "=" separates: "Url=a=b" gives the value "a=b". A line without one
            // defines the name with an empty value.
            const int eq = line.indexOf(u'=');
            const QString name = eq < 0 ? line : line.left(eq);
            const QString value = eq < 0 ? QString() : line.mid(eq + 1);
            // Works on the text as changed so far, so a value that itself contains "{Other}" is
            // expanded by a later line or by a provider. Of two lines with the same name the first
            // wins, as no token is left for the second.
            out.replace(u'{' + name + u'}', value, Qt::CaseInsensitive);
        }
    }
    // What the page did not supply comes from the registered providers.
    static const QRegularExpression token(QStringLiteral("\\{([^{}]*)\\}"));
    QString result;
    int last = 0;
    auto it = token.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        result += out.mid(last, m.capturedStart() - last);
        // Provider values go straight to the result and are not scanned again. An unknown token
        // stays as written, braces included, so "{X}=" is false while nobody supplies X.
        if (auto v = SkinVariables::Lookup(m.captured(1)))
            result += *v;
        else
            result += m.captured(0);
        last = m.capturedEnd();
    }
    result += out.mid(last);
    return result;
}

// Compares as text, ignoring case: "1" and "01" differ, "Yes" and "yes" are equal. An expression
// that was never parsed successfully raises.
bool TSkinExpression::Evaluate(const QStringList *variables) const
{
    const QString l = Substitute(Left, variables);
    const QString r = Substitute(Right, variables);
    switch (Comparator) {
    case TSkinComparator::Equal: return l.compare(r, Qt::CaseInsensitive) == 0;
    case TSkinComparator::NotEqual: return l.compare(r, Qt::CaseInsensitive) != 0;
    default: throw Exception(QStringLiteral("Comparator not defined"));
    }
}

TSkinControlExpressionEvaluator::TSkinControlExpressionEvaluator()
{
    SkinVariables::AddEvaluator(this);
}

TSkinControlExpressionEvaluator::~TSkinControlExpressionEvaluator()
{
    SkinVariables::RemoveEvaluator(this);
}

// Whatever is not a plain boolean word counts as a condition; its syntax is checked only when it
// is compiled.
bool TSkinControlExpressionEvaluator::IsExpression(const QString &text)
{
    return !SkinValues::IsBoolean(text);
}

void TSkinControlExpressionEvaluator::AddSkinControlExpression(TSkinGuiControl *control, const QString &condition,
                                                               TSkinControlExpressionProperty property)
{
    auto e = std::make_unique<TSkinControlExpression>();
    e->Condition = condition;
    e->SkinControl = control;
    e->Property = property;
    // Compiled before the entry is stored, so a malformed condition raises without leaving
    // anything in the list.
    e->Compiled = TSkinExpression::Compile(condition);
    m_expressions.push_back(std::move(e));
    Update(control, nullptr);
}

void TSkinControlExpressionEvaluator::AddControlExpression(QWidget *control, const QString &condition,
                                                           TSkinControlExpressionProperty property)
{
    auto e = std::make_unique<TSkinControlExpression>();
    e->Condition = condition;
    e->Control = control;
    e->Property = property;
    e->Compiled = TSkinExpression::Compile(condition);
    m_expressions.push_back(std::move(e));
    Update(nullptr, control);
}

bool TSkinControlExpressionEvaluator::Evaluate(const TSkinControlExpression &expression) const
{
    PELVARO_TRY
    {
        return expression.Compiled.Evaluate(&Variables);
    }
    PELVARO_RETHROW("%s.Evaluate: error evaluating expression %s", QStringLiteral("TSkinControlExpressionEvaluator"),
                    expression.Condition)
}

// With both arguments null every condition is applied, otherwise the first one stored for the
// given control. An error ends the pass, leaving the conditions after it unapplied.
void TSkinControlExpressionEvaluator::Update(TSkinGuiControl *skinControl, QWidget *control)
{
    PELVARO_TRY
    {
        const bool all = !skinControl && !control;
        for (const auto &e : m_expressions) {
            if (!all && !((skinControl && e->SkinControl == skinControl) || (control && e->Control == control)))
                continue;
            if (e->Property != TSkinControlExpressionProperty::epVisible)
                throw Exception(Format("Unsupported target %s for evaluation", QStringLiteral("unknown")));
            const bool visible = Evaluate(*e);
            if (e->SkinControl)
                e->SkinControl->SetVisible(visible);
            else if (e->Control)
                e->Control->setVisible(visible);
            if (!all)
                break;
        }
    }
    PELVARO_RETHROW("%s.Update", QStringLiteral("TSkinControlExpressionEvaluator"))
}

// The address must come from a TSkinGuiControl or QWidget pointer, because comparing untyped
// pointers makes no adjustment for other base classes.
const TSkinControlExpression *TSkinControlExpressionEvaluator::FindExpression(
    const void *control, TSkinControlExpressionProperty property) const
{
    for (const auto &e : m_expressions)
        if ((e->SkinControl == control || (e->Control && e->Control.data() == control)) && e->Property == property)
            return e.get();
    return nullptr;
}

// Returns the result without touching the control; the default applies only when no condition is
// stored, not when evaluating one fails.
bool TSkinControlExpressionEvaluator::Evaluate(const void *control, TSkinControlExpressionProperty property,
                                               bool defaultValue) const
{
    PELVARO_TRY
    {
        const TSkinControlExpression *e = FindExpression(control, property);
        return e ? Evaluate(*e) : defaultValue;
    }
    PELVARO_RETHROW("%s.Evaluate", QStringLiteral("TSkinControlExpressionEvaluator"))
}

// Drops all entries of the control and leaves its visibility as it is.
void TSkinControlExpressionEvaluator::RemoveControl(const void *control)
{
    m_expressions.erase(std::remove_if(m_expressions.begin(), m_expressions.end(),
                                       [control](const auto &e) {
                                           return e->SkinControl == control
                                                  || (e->Control && e->Control.data() == control);
                                       }),
                        m_expressions.end());
}

void TSkinControlExpressionEvaluator::Clear()
{
    m_expressions.clear();
    // The variables go too, so they have to be supplied again before new conditions are added.
    Variables.clear();
}

} // namespace pelvaro
