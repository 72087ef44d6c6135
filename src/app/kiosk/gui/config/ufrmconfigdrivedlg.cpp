/*
 * Lets the user pick one letter from the drive map when adding a drive. The constructor fills the
 * box once from the map, and after the dialog is accepted the caller reads the choice through
 * GetDrive.
 */
#include "ufrmconfigdrivedlg.h"

#include "uconfiglook.h"
#include "system/platform/udrivemap.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelvaro {

TFrmConfigDriveDlg::TFrmConfigDriveDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmConfigDriveDlg"));
    setWindowTitle(QStringLiteral("Neues Laufwerk"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Laufwerk:")));
    cbxDrive = new QComboBox;
    cbxDrive->setObjectName(QStringLiteral("cbxDrive"));
    // The visible text joins letter and mount point, for example "E:  /media/usb", while the
    // item's data holds just "E", which is what GetDrive reads.
    for (const TDriveMapping &m : TDriveMap::Load())
        cbxDrive->addItem(QString(m.letter.toUpper()) + QStringLiteral(":  ") + m.mountPoint, QString(m.letter.toUpper()));
    row->addWidget(cbxDrive, 1);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConfigLook::Apply(this);
    setMinimumWidth(420);
}

// With an empty drive map there is no current item, so the result is empty even after OK; the
// caller has to expect that.
QString TFrmConfigDriveDlg::GetDrive() const
{
    return cbxDrive->currentData().toString().toUpper();
}

} // namespace pelvaro
