/*
 * Splits a brightness change into two stages: slider moves rewrite only the preview, and the
 * decoded picture itself is computed once, after the dialog has closed as accepted. The dialog
 * knows nothing of pictures and just reports through callbacks; the controller supplies OnChange
 * and reads the slider. OnFinish then follows on success, on cancel and on an exception, so the
 * editor can settle its display.
 */
#include "ufrmimageeditorbrightness.h"

#include "uimagefilter.h"
#include "uimagetoollook.h"

#include "gui/ufrmstatus.h"
#include "system/image/uimagelibrary.h"

#include <QPushButton>
#include <QSlider>

namespace pelvaro {

TImageEditorBrightnessController::TDialogRunner TImageEditorBrightnessController::DialogRunner;

TFrmImageEditorBrightness::TFrmImageEditorBrightness(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FrmImageEditorBrightness"));
    setWindowTitle(QStringLiteral("Helligkeit"));
    BuildSliderToolWindow(this, -255, 255, TrackBar1, btnApply, btnCancel);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
    connect(btnApply, &QPushButton::clicked, this, [this] {
        if (OnApply)
            OnApply();
        done(QDialog::Accepted);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

bool TImageEditorBrightnessController::Execute(QWidget *editor, ImageLibrary::TDecodedImage &image, QImage &preview)
{
    // Each preview is computed from this untouched copy, so moving to 40 and then to 10 shows 10,
    // not 50.
    const QImage start = preview.copy();
    TFrmImageEditorBrightness dialog(editor);
    TFrmStatus status(editor);
    if (editor)
        dialog.move(editor->mapToGlobal(QPoint(0, 0)));
    dialog.OnChange = [&] {
        TImageFilter::BrightnessPreview(start, preview, dialog.TrackBar1->value());
        if (OnRepaint)
            OnRepaint();
    };
    const int result = DialogRunner ? DialogRunner(dialog) : dialog.exec();
    bool changed = false;
    try {
        if (result == QDialog::Accepted && dialog.TrackBar1->value() != 0) {
            status.SetTitle(QStringLiteral("Bild berechnen"));
            status.SetStatusText(QStringLiteral("Helligkeit"));
            status.show();
            TImageFilter().Brightness(image, dialog.TrackBar1->value());
            changed = true;
        }
    } catch (...) {
        // The editor is told that nothing was confirmed before the exception leaves, as the call
        // after the try block is then skipped.
        if (OnFinish)
            OnFinish(false);
        throw;
    }
    // The finish rebuilds the display from the picture, dropping a preview that
    // was not confirmed.
    if (OnFinish)
        OnFinish(changed);
    return changed;
}

} // namespace pelvaro
