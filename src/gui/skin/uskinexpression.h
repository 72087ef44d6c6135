#pragma once

// Conditions of the skin layouts ("{MODE}=expert", "{PLUGINID}!=kalender"):
// parsed once when bound, evaluated against the page's variables and the
// variables that the subsystems register with the engine.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace pelvaro {

class TSkinGuiControl;

// Variables that subsystems (settings, catalogue, order) offer to every skin
// condition. A provider answers a variable name or nothing. Providers run on
// the user-interface thread; after a value changed, the owner calls
// NotifyChanged so that bound conditions are evaluated again.
namespace SkinVariables {
int RegisterProvider(std::function<std::optional<QString>(const QString &name)> provider);
void UnregisterProvider(int id);
std::optional<QString> Lookup(const QString &name);
// Moves the change counter and re-applies the conditions of every evaluator.
void NotifyChanged();
std::uint64_t ChangeCounter();
} // namespace SkinVariables

enum class TSkinComparator { None, Equal, NotEqual };

class TSkinExpression
{
public:
    // Parses left, comparator and right; raises "TSkinExpression.FromString"
    // around "Unsupported comparator '%s'".
    void FromString(const QString &text);
    static TSkinExpression Compile(const QString &text)
    {
        TSkinExpression e;
        e.FromString(text);
        return e;
    }
    // Variables are lines name=value; {name} is replaced ignoring case, then
    // registered providers fill what is left. Raises "Comparator not defined"
    // for an expression that was never parsed.
    bool Evaluate(const QStringList *variables) const;

    QString Left;
    QString Right;
    TSkinComparator Comparator = TSkinComparator::None;

private:
    static QString Substitute(const QString &text, const QStringList *variables);
};

enum class TSkinControlExpressionProperty { epVisible };

class TSkinControlExpression
{
public:
    QString Condition;
    TSkinExpression Compiled;
    TSkinGuiControl *SkinControl = nullptr;
    QPointer<QWidget> Control;
    TSkinControlExpressionProperty Property = TSkinControlExpressionProperty::epVisible;
};

class TSkinControlExpressionEvaluator
{
public:
    TSkinControlExpressionEvaluator();
    ~TSkinControlExpressionEvaluator();

    QStringList Variables;

    // True when the text is not a boolean ("true", "false" or a number).
    static bool IsExpression(const QString &text);
    // Bind a condition and apply it to that control at once.
    void AddSkinControlExpression(TSkinGuiControl *control, const QString &condition,
                                  TSkinControlExpressionProperty property);
    void AddControlExpression(QWidget *control, const QString &condition, TSkinControlExpressionProperty property);
    // Re-applies the conditions of one control (its first) or, with both null, of all.
    void Update(TSkinGuiControl *skinControl = nullptr, QWidget *control = nullptr);
    bool Evaluate(const TSkinControlExpression &expression) const;
    const TSkinControlExpression *FindExpression(const void *control, TSkinControlExpressionProperty property) const;
    // The value of the control's first condition for the property, or the
    // default when it has none; errors are raised as "...Evaluate".
    bool Evaluate(const void *control, TSkinControlExpressionProperty property, bool defaultValue) const;
    // Removes the bound conditions of a control that is going away.
    void RemoveControl(const void *control);
    void Clear();
    const std::vector<std::unique_ptr<TSkinControlExpression>> &Expressions() const { return m_expressions; }

private:
    std::vector<std::unique_ptr<TSkinControlExpression>> m_expressions;
};

} // namespace pelvaro
