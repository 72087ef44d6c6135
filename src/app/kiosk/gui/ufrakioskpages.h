#pragma once

// The pages of the order road that the main window holds. The product-line,
// drive, order, whole-disc and cart screens have units of their own; this file
// holds the base the finishing and result screens derive from and the
// factories of those screens. Each keeps the name, skin file and the
// operations the main window relies on.

#include "gui/ufraauftragtask.h"
#include "gui/ufracommanddispatcher.h"
#include "ufraauftragcustomkiosk.h"
#include "ufraauftraggesamt.h"
#include "ufradrives.h"
#include "ufraauftragwarenkorbkiosk.h"

#include <QChar>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>

namespace pelvaro {

class ITimer;

using TTaskEvent = std::function<void(TFraAuftragTask *sender)>;

// A finishing screen or its result screen: the page's name and skin file, Next
// and Previous for the main window, and what the screens share.
class TFraAuftragFinishTask : public TFraAuftragTask
{
    Q_OBJECT
public:
    TFraAuftragFinishTask(QWidget *owner, const QString &name, const QString &skinFile);
    QString ClassName() const override { return m_className; }
    void SetClassName(const QString &name) { m_className = name; }

    void GoNext() override;
    bool CanGoNext() override { return true; }

    TTaskEvent OnNext;
    TTaskEvent OnPrevious;

protected:
    // The area of a finishing screen's status grid: below the title and the
    // instruction line, above the bottom buttons and `rowsBelow` (a row of
    // fields the page keeps under the grid), at the skin's margins.
    QRect StatusArea(bool rowBelow = false) const;
    // The row of fields under the status grid (the skin places a button there).
    QRect FieldRow() const;
    // The screen's page margin, left and right, as the layouts place their text.
    int PageMargin() const;
    // Places a finishing screen's status grid in its area.
    void PlaceStatusGrid(QWidget *grid);
    // Starts `timer` (a new one) that passes Next once after `ms`.
    void GoNextAfter(std::unique_ptr<ITimer> &timer, int ms);

private:
    QString m_className;
};

// Factories of the finishing and result screens.
std::unique_ptr<TFraAuftragFinishTask> CreateFinishUpload(QWidget *owner);
std::unique_ptr<TFraAuftragFinishTask> CreateFinishUpload2(QWidget *owner);
std::unique_ptr<TFraAuftragFinishTask> CreateFinishQueue(QWidget *owner);
std::unique_ptr<TFraAuftragFinishTask> CreateFinishQueue2(QWidget *owner);
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirectoryExport(QWidget *owner);
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirectoryExport2(QWidget *owner);
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirektDruck(QWidget *owner);
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirektDruck2(QWidget *owner);

} // namespace pelvaro
