#pragma once

// "Hintergrund anpassen": the pages a template background could not reach
// because their layouts do not offer it ("Seite 7", ...).

#include "gui/ukioskdialog.h"

#include <QStringList>

class QListWidget;

namespace pelvaro {

class TFrmPluginKonfigurationBackgroundIncompatibleDlg : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmPluginKonfigurationBackgroundIncompatibleDlg(QWidget *parent = nullptr);
    void SetPages(const QStringList &pages);

    QListWidget *lbxSeiten = nullptr;
    QPushButton *btnOK = nullptr;
};

} // namespace pelvaro
