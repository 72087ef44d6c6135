/*
 * Builds the small modal editor for one article's tier prices. The grid shows an adapter that
 * works directly on the article passed in, so the dialog holds no values of its own and has
 * nothing to hand back when it closes.
 */
#include "ufrmconfigartikelstaffelpreise.h"

#include "uartikelstaffelpreisgridadapter.h"
#include "uconfiglook.h"
#include "gui/unumberboxdelegate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace pelvaro {

TFrmConfigArtikelStaffelPreise::TFrmConfigArtikelStaffelPreise(TArtikel *artikel, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmConfigArtikelStaffelPreise"));
    setWindowTitle(QStringLiteral("Staffelpreise"));
    auto *layout = new QVBoxLayout(this);
    grdStaffelPreise = new QTableView;
    grdStaffelPreise->setObjectName(QStringLiteral("grdStaffelPreise"));
    // A view does not take ownership of its model, so the adapter is parented to the dialog and
    // goes away with it.
    m_adapter = new TArtikelStaffelPreisGridAdapter(artikel, this);
    grdStaffelPreise->setModel(m_adapter);
    grdStaffelPreise->verticalHeader()->hide();
    grdStaffelPreise->horizontalHeader()->setStretchLastSection(true);
    // The view does not own the delegate either; the parent passed here frees it.
    grdStaffelPreise->setItemDelegateForColumn(TArtikelStaffelPreisGridAdapter::ColPreis,
                                               new TNumberBoxDelegate(2, grdStaffelPreise));
    layout->addWidget(grdStaffelPreise);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSchliessen = new QPushButton(QStringLiteral("&Schließen"));
    btnSchliessen->setObjectName(QStringLiteral("btnSchliessen"));
    buttons->addWidget(btnSchliessen);
    layout->addLayout(buttons);
    // Closing by reject loses nothing, since edits are already in the article.
    connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    ConfigLook::Apply(this);
    resize(640, 420);
}

} // namespace pelvaro
