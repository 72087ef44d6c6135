#include "ufrmimageeditorredeye.h"

#include "uimagetoollook.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace pelvaro {

TFrmImageEditorRedEye::TFrmImageEditorRedEye(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmImageEditorRedEye"));
    setWindowTitle(QStringLiteral("Level"));
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(20, 120);
    TrackBar1->setValue(60);
    TrackBar1->setTickInterval(10);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setFocusPolicy(Qt::NoFocus);
    btnApply = new QPushButton(QStringLiteral("&OK"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    ApplyImageToolLook(this, {TrackBar1, btnApply, btnCancel}, btnApply, btnCancel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(TrackBar1);
    main->addLayout(buttons);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
    connect(btnApply, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

} // namespace pelvaro
