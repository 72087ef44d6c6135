#pragma once

// The station's support dialog: the e-mail address is entered by the dealer and
// must be valid; "Einstellungen überprüfen" is never offered.

#include "gui/support/ufrmsupportdlg.h"

namespace pelvaro {

class TFrmSupportKioskDlg : public TFrmSupportDlg
{
    Q_OBJECT

public:
    explicit TFrmSupportKioskDlg(QWidget *parent = nullptr);

    void ValidateInput() override;
    void Initialize() override;
};

} // namespace pelvaro
