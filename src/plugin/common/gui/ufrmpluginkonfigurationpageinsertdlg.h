#pragma once

// Asks for a number of pages (one to three digits). The caller sets the
// caption and the count, shows it and reads GetCount after OK.

#include "gui/ukioskdialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pelvaro {

class TFrmPluginKonfigurationPageInsertDlg : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmPluginKonfigurationPageInsertDlg(QWidget *parent = nullptr);

    int GetCount() const;
    void SetCount(int count);
    // Validates the count and closes with OK; an empty or invalid count keeps
    // the dialog open with the focus in the field.
    void cxButton1Click();

    QLabel *Label1 = nullptr;
    QLineEdit *edtAnzahl = nullptr;
    QPushButton *cxButton1 = nullptr;
    QPushButton *cxButton2 = nullptr;
};

} // namespace pelvaro
