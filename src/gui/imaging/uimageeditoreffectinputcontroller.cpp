#include "uimageeditoreffectinputcontroller.h"

#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QWidget>
#include <algorithm>

namespace pelvaro {

void TImageEditorEffectInputController::CheckArea(const TImageRect &area)
{
    if (area.IsZero())
        throw Exception(QStringLiteral("Area not initialized"));
}

TImageRect TImageEditorEffectInputController::Normalized(const TImageRect &area)
{
    return TImageRect{std::min(area.Left, area.Right), std::min(area.Top, area.Bottom), std::max(area.Left, area.Right),
                      std::max(area.Top, area.Bottom)};
}

void TImageEditorEffectInputController::Repaint() const
{
    if (OnRepaint)
        OnRepaint();
}

void TImageEditorEffectInputController::ShowDialog(QDialog *dialog, QWidget *editor)
{
    if (editor) {
        // A child window of the modal editor, so the editor's modality does not
        // block it.
        dialog->setParent(editor, dialog->windowFlags());
        dialog->move(editor->mapToGlobal(QPoint(0, 0)));
    }
    QObject::connect(dialog, &QDialog::finished, dialog, [this](int result) { DialogFinished(result); });
    dialog->show();
}

void TImageEditorEffectInputController::CloseByEditor(QDialog *dialog)
{
    m_closedByEditor = true;
    if (dialog && dialog->isVisible())
        dialog->done(QDialog::Rejected);
}

void TImageEditorEffectInputController::DialogFinished(int result)
{
    if (result == QDialog::Accepted && !m_closedByEditor) {
        // A failing change is reported and leaves the picture as it was; the
        // editor still hears that the tool ended.
        bool applied = false;
        RunGuarded([&] {
            Apply();
            applied = true;
        });
        if (!applied)
            result = QDialog::Rejected;
    }
    if (!m_closedByEditor && OnFinish)
        OnFinish(result);
}

} // namespace pelvaro
