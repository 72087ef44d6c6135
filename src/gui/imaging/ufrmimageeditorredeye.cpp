/*
 * Builds a small slider window that reports moves through OnChange and closes as accepted or
 * rejected, leaving the pixel work to its caller.
 */
#include "ufrmimageeditorredeye.h"

#include "uimagetoollook.h"

#include <QPushButton>
#include <QSlider>

namespace pelvaro {

TFrmImageEditorRedEye::TFrmImageEditorRedEye(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmImageEditorRedEye"));
    setWindowTitle(QStringLiteral("Level"));
    BuildSliderToolWindow(this, 20, 120, TrackBar1, btnApply, btnCancel);
    // Set before the connect below, so the starting value does not call OnChange.
    TrackBar1->setValue(60);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
    connect(btnApply, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

} // namespace pelvaro
