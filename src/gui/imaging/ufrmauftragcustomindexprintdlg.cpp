/*
 * Lets the customer choose the images, the grid and the CD size for an index print. The caller
 * fills the four file lists and InitialSource, calls Init, runs the dialog and reads the answers
 * through the getters. A change of source passes through UpdateMarked, ChooseLayout and
 * UpdateCount in that order, because the tick set by the first decides which list GetFiles gives
 * the other two.
 */
#include "ufrmauftragcustomindexprintdlg.h"

#include "business/imaging/uformateignung.h"
#include "gui/records/utouchlook.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace pelvaro {

namespace {
// Names the widget and hands it back with its own type, so creation, naming and assignment fit in
// one statement.
template <class T>
T *Touch(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

TFrmAuftragCustomIndexPrintDlg::TFrmAuftragCustomIndexPrintDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAuftragCustomIndexPrintDlg"));
    setWindowTitle(QStringLiteral("Indexprint wählen"));

    // Radio buttons exclude each other within one parent, so the separate group boxes keep the
    // source and the format independent.
    auto *source = new QGroupBox(QStringLiteral("Quelle:"), this);
    auto *sourceLayout = new QGridLayout(source);
    rbVerzeichnis = Touch(new QRadioButton(QStringLiteral("Aktuelles Verzeichnis"), source), "rbVerzeichnis");
    rbAuftrag = Touch(new QRadioButton(QStringLiteral("Bilder im Warenkorb"), source), "rbAuftrag");
    chkMarkierungOnly = Touch(new QCheckBox(QStringLiteral("nur markierte"), source), "chkMarkierungOnly");
    lblBildAnzahl = new QLabel(source);
    lblBildAnzahl->setObjectName(QStringLiteral("lblBildAnzahl"));
    sourceLayout->addWidget(rbVerzeichnis, 0, 0, 1, 2);
    sourceLayout->addWidget(rbAuftrag, 1, 0, 1, 2);
    sourceLayout->addWidget(chkMarkierungOnly, 2, 0, 1, 2);
    sourceLayout->addWidget(new QLabel(QStringLiteral("Anzahl Bilder:"), source), 3, 0);
    sourceLayout->addWidget(lblBildAnzahl, 3, 1);

    auto *format = new QGroupBox(QStringLiteral("Format:"), this);
    auto *formatLayout = new QGridLayout(format);
    rbFormat22 = Touch(new QRadioButton(QStringLiteral("2 x 2"), format), "rbFormat22");
    rbFormat32 = Touch(new QRadioButton(QStringLiteral("3 x 2"), format), "rbFormat32");
    rbFormat54 = Touch(new QRadioButton(QStringLiteral("5 x 4"), format), "rbFormat54");
    rbFormat75 = Touch(new QRadioButton(QStringLiteral("7 x 5"), format), "rbFormat75");
    // Agrees with GetLayout's fallback of 3 and stays the choice when there are no files to
    // propose a layout for.
    rbFormat75->setChecked(true);
    chkCDCover = Touch(new QCheckBox(QStringLiteral("CD Cover"), format), "chkCDCover");
    chkCDCover->setToolTip(QStringLiteral("IndexPrint auf das Format 12 x 12 anpassen"));
    formatLayout->addWidget(rbFormat22, 0, 0);
    formatLayout->addWidget(rbFormat32, 0, 1);
    formatLayout->addWidget(rbFormat54, 1, 0);
    formatLayout->addWidget(rbFormat75, 1, 1);
    formatLayout->addWidget(chkCDCover, 2, 0, 1, 2);

    btnNext = Touch(new QPushButton(QStringLiteral("&Weiter"), this), "btnNext");
    btnNext->setDefault(true);
    btnNext->setProperty("kioskRole", QStringLiteral("primary"));
    cxButton1 = Touch(new QPushButton(QStringLiteral("&Abbrechen"), this), "cxButton1");
    cxButton1->setProperty("kioskRole", QStringLiteral("danger"));
    connect(btnNext, &QPushButton::clicked, this, &QDialog::accept);
    connect(cxButton1, &QPushButton::clicked, this, &QDialog::reject);

    auto *groups = new QHBoxLayout;
    groups->addWidget(source);
    groups->addWidget(format);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnNext);
    buttons->addWidget(cxButton1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(groups);
    main->addLayout(buttons);

    // The signal is clicked, not toggled: the setChecked calls in Init, UpdateMarked and
    // ChooseLayout do not emit it, so the handlers cannot set each other off.
    connect(rbVerzeichnis, &QRadioButton::clicked, this, &TFrmAuftragCustomIndexPrintDlg::rbVerzeichnisClick);
    connect(rbAuftrag, &QRadioButton::clicked, this, &TFrmAuftragCustomIndexPrintDlg::rbAuftragClick);
    connect(chkMarkierungOnly, &QCheckBox::clicked, this, &TFrmAuftragCustomIndexPrintDlg::chkMarkierungOnlyClick);

    DressAsKioskDialog(this, windowTitle(), 0.0);
}

// Needs the file lists and InitialSource filled in beforehand; lists set later would show only
// after the next click.
void TFrmAuftragCustomIndexPrintDlg::Init()
{
    (InitialSource == Cart ? rbAuftrag : rbVerzeichnis)->setChecked(true);
    UpdateMarked();
    ChooseLayout();
    UpdateCount();
}

// The numbers 0 to 3 follow the button order in ChooseLayout and go to the printer as its layout.
int TFrmAuftragCustomIndexPrintDlg::GetLayout() const
{
    if (rbFormat22->isChecked())
        return 0;
    if (rbFormat32->isChecked())
        return 1;
    if (rbFormat54->isChecked())
        return 2;
    return 3;
}

bool TFrmAuftragCustomIndexPrintDlg::IsCartSource() const
{
    // Until Init has checked a button neither source is chosen, and the answer is the cart.
    return !rbVerzeichnis->isChecked();
}

bool TFrmAuftragCustomIndexPrintDlg::IsMarkedOnly() const
{
    return chkMarkierungOnly->isChecked();
}

bool TFrmAuftragCustomIndexPrintDlg::IsCdCover() const
{
    return chkCDCover->isChecked();
}

QStringList TFrmAuftragCustomIndexPrintDlg::GetFiles() const
{
    if (IsCartSource())
        return IsMarkedOnly() ? CartMarked : CartAll;
    return IsMarkedOnly() ? FolderMarked : FolderAll;
}

void TFrmAuftragCustomIndexPrintDlg::UpdateMarked()
{
    // With no marked files the box is disabled and cleared, with one it is enabled but clear, with
    // two or more it is ticked. This overrides whatever the customer had set before switching the
    // source.
    const QStringList &marked = IsCartSource() ? CartMarked : FolderMarked;
    chkMarkierungOnly->setEnabled(!marked.isEmpty());
    chkMarkierungOnly->setChecked(marked.size() > 1);
}

void TFrmAuftragCustomIndexPrintDlg::ChooseLayout()
{
    const QStringList files = GetFiles();
    // Without files there is nothing to measure a layout by, so the present choice stays.
    if (files.isEmpty())
        return;
    QRadioButton *const buttons[] = {rbFormat22, rbFormat32, rbFormat54, rbFormat75};
    // The result is used directly as an index, so it must stay within 0 to 3 in the order of this
    // array. Checking one button clears the others of the group.
    buttons[TFormatEignung::Best(static_cast<std::int32_t>(files.size()))]->setChecked(true);
}

void TFrmAuftragCustomIndexPrintDlg::UpdateCount()
{
    lblBildAnzahl->setText(QString::number(GetFiles().size()));
}

void TFrmAuftragCustomIndexPrintDlg::rbVerzeichnisClick()
{
    // A new source proposes its own tick and layout, replacing a layout the customer picked by
    // hand.
    UpdateMarked();
    ChooseLayout();
    UpdateCount();
}

void TFrmAuftragCustomIndexPrintDlg::rbAuftragClick()
{
    UpdateMarked();
    ChooseLayout();
    UpdateCount();
}

void TFrmAuftragCustomIndexPrintDlg::chkMarkierungOnlyClick()
{
    // UpdateMarked is left out on purpose: it would reset the tick the customer has just changed.
    ChooseLayout();
    UpdateCount();
}

} // namespace pelvaro
