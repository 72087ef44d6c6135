/*
 * Tells the customer which pages kept their old background and asks for nothing but OK; the caller
 * fills the list through SetPages.
 */
#include "plugin/common/gui/backgrounds/ufrmpluginkonfigurationbackgroundincompatibledlg.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelvaro {

TFrmPluginKonfigurationBackgroundIncompatibleDlg::TFrmPluginKonfigurationBackgroundIncompatibleDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Hintergrund anpassen"))
{
    setObjectName(QStringLiteral("FrmPluginKonfigurationBackgroundIncompatibleDlg"));
    auto *reason = new QLabel(QStringLiteral("Der Hintergrund konnte nicht auf alle Seiten übernommen werden, da er nicht "
                                             "in allen verwendeten Layouts vorhanden ist."),
                              this);
    reason->setWordWrap(true);
    auto *which = new QLabel(QStringLiteral("Auf diesen Seiten wurde der Hintergrund nicht geändert:"), this);
    which->setWordWrap(true);
    lbxSeiten = new QListWidget(this);
    lbxSeiten->setObjectName(QStringLiteral("lbxSeiten"));
    lbxSeiten->setStyleSheet(KioskLook::ListStyleSheet(Look()));
    lbxSeiten->setMinimumHeight(Look().minTouch * 3);
    Body()->addWidget(reason);
    Body()->addWidget(which);
    // The stretch of 1 gives spare height to the list, while the two texts keep theirs.
    Body()->addWidget(lbxSeiten, 1);
    btnOK = AddButton(QStringLiteral("&OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOK"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // At most 900 wide, less on a narrow screen: an area of 800 with margins of 20 gives 760.
    resize(std::min(900, AreaFor(this).width() - 2 * Look().pageMargin), sizeHint().height());
}

void TFrmPluginKonfigurationBackgroundIncompatibleDlg::SetPages(const QStringList &pages)
{
    // Clearing first makes a second call replace the pages instead of adding to them.
    lbxSeiten->clear();
    lbxSeiten->addItems(pages);
}

} // namespace pelvaro
