#pragma once

// "Neues Laufwerk": one of the station's drive letters (the drive map's).

#include <QDialog>

class QComboBox;
class QPushButton;

namespace pelvaro {

class TFrmConfigDriveDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmConfigDriveDlg(QWidget *parent = nullptr);
    // The chosen letter in upper case, or an empty text.
    QString GetDrive() const;

    QComboBox *cbxDrive = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace pelvaro
