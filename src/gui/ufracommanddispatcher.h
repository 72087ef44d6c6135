/*
 * Declares the link between command handlers and the pages whose buttons they serve. A subclass
 * overrides CommandClick and compares the clicked name through the HandleCommand methods, then
 * answers with the state setters, which reach all pages added through AddTask.
 */
#pragma once

// The base of the command controllers: a dispatcher knows a set of pages, hears
// the command clicks of all of them and sets the state of command buttons on
// all of them at once.

#include "gui/skin/uskincommand.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pelvaro {

// A forward declaration is enough, as only pointers to pages are used here.
class TFraAuftragTask;

class TFraCommandDispatcher : public ISkinCommandDispatcher
{
public:
    using THandler = std::function<void(TFraCommandDispatcher *sender)>;
    using THandlerWithParams = std::function<void(TFraCommandDispatcher *sender, const QStringList &parameters)>;

    TFraCommandDispatcher();
    ~TFraCommandDispatcher() override;
    // Pages hold raw pointers to their dispatchers; a copy would list pages that do not know it.
    TFraCommandDispatcher(const TFraCommandDispatcher &) = delete;
    TFraCommandDispatcher &operator=(const TFraCommandDispatcher &) = delete;

    // Names the class in the text of rethrown errors, so a subclass should return its own name.
    virtual QString ClassName() const { return QStringLiteral("TFraCommandDispatcher"); }

    void AddTask(TFraAuftragTask *page);
    void RemoveTask(TFraAuftragTask *page);
    // Refers to the live list: adding or removing a page while iterating over it invalidates the
    // iterators.
    const std::vector<TFraAuftragTask *> &Tasks() const { return m_tasks; }

    virtual void CommandClick(QObject *sender, const QString &command, const QStringList &parameters);
    // ISkinCommandDispatcher
    void DispatchSkinCommand(const QString &command, const QStringList &parameters) override;

    void SetCommandState(const QString &command, const QStringList &parameters, int state);
    void SetCommandStateCustomNew(const QString &command, const QString &customState);
    void HandleCommand(const QString &clicked, const QString &command, const THandler &handler);
    void HandleCommandWithParams(const QString &clicked, const QString &command, const THandlerWithParams &handler,
                                 const QStringList &parameters);
    void SetCommandEnabled(const QString &command, const QStringList &parameters, bool enabled);
    void SetCommandVisible(const QString &command, const QStringList &parameters, bool visible);
    void SetCommandChecked(const QString &command, bool checked);
    void SetCommandCustomState(const QString &command, const QString &customState);

private:
    // Lets the page's destructor name m_tasks when it hands its dispatchers to SkinPage::TearDown.
    friend class TFraAuftragTask;
    std::vector<TFraAuftragTask *> m_tasks;
};

} // namespace pelvaro
