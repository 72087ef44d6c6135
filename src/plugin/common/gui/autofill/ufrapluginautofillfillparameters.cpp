/*
 * Shows the settings for filling pages with images and keeps the displayed estimate in step with
 * them. The constructor builds the controls, and Initialize puts in the presets and opens the way
 * for their signals. Every change runs through the same path: ReadInputs copies the controls into
 * m_figures, Recalculate derives the slider's range and position from it, and TrackbarChange feeds
 * the slider's value back and writes the results to the labels and the bar. A slider move enters
 * at the last step, so the customer's average is kept.
 */
#include "plugin/common/gui/autofill/ufrapluginautofillfillparameters.h"

#include "ufrapluginautofillfillparametersextended.h"
#include "plugin/common/gui/ufrapluginkonfigurationseitenanzahlauswahlcontroller.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "system/uexception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>

namespace pelvaro {

QString AutofillNumberText(double value)
{
    // Fifteen digits hide binary rounding noise, and trailing zeros are dropped: 2.5 becomes "2,5"
    // and 3.0 becomes "3".
    return QString::number(value, 'g', 15).replace(u'.', u',');
}

TFraPluginAutofillFillParameters::TFraPluginAutofillFillParameters(QWidget *parent)
    : QWidget(parent), m_pages(std::make_unique<TFraPluginKonfigurationSeitenAnzahlAuswahlController>())
{
    setObjectName(QStringLiteral("FraSettings"));
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    const auto label = [this, &named](const QString &text, const char *name) {
        auto *l = named(new QLabel(text, this), name);
        l->setWordWrap(true);
        return l;
    };
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *pagesCaption = new QLabel(QStringLiteral("Seitenanzahl"), this);
    QFont bold = pagesCaption->font();
    bold.setBold(true);
    pagesCaption->setFont(bold);
    pagesCaption->setToolTip(QStringLiteral("Anzahl der Seiten die durch den Autofill Assistent befüllt werden"));
    cbxPages = named(new QComboBox(this), "cbxPages");
    edtPages = named(new QLineEdit(this), "edtPages");
    // Limits typing to three digits, so 999 at most. An empty field remains possible while
    // editing, and PagesCount takes it as 0.
    edtPages->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,3}")), edtPages));
    auto *pagesPlace = new QStackedLayout;
    pagesPlace->addWidget(cbxPages);
    pagesPlace->addWidget(edtPages);
    m_pagesPlace = pagesPlace;
    chkLayoutNoTextArea =
        named(new QCheckBox(QStringLiteral("keine Layouts mit Textbereich verwenden"), this), "chkLayoutNoTextArea");

    const QString remaining = QStringLiteral("ab Seite %d ingesamt %d Seiten zu befüllen.");
    const QString calc = QStringLiteral("Berechnet: %g");
    const QString current = QStringLiteral("Aktuell: %g");
    const QString filled = QStringLiteral("Es werden ungefähr %d - %d Seiten benötigt.");
    const QString overload = QStringLiteral("Es sind nur noch %d Seiten vorhanden. Sie können die nächsthöhere "
                                            "Seitenanzahl wählen oder es werden %d von %d Bilder eingefügt.");
    lblPagesRemaining = label(remaining, "lblPagesRemaining");
    lblImagesPerPageCalc = label(calc, "lblImagesPerPageCalc");
    lblImagesPerPage = label(current, "lblImagesPerPage");
    lblImagesPerPage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPagesFilled = label(filled, "lblPagesFilled");
    lblPagesFilledOverload = label(overload, "lblPagesFilledOverload");
    lblPagesFilledOverload->setStyleSheet(QStringLiteral("color: #e05050; font-weight: bold;"));
    lblPagesFilledOverload->hide();
    // The hidden twins keep the text with its placeholders. The visible labels lose theirs at the
    // first Format, so each later update has to start from the twin.
    lblPagesRemainingTemplate = label(remaining, "lblPagesRemainingTemplate");
    lblImagesPerPageCalcTemplate = label(calc, "lblImagesPerPageCalcTemplate");
    lblImagesPerPageTemplate = label(current, "lblImagesPerPageTemplate");
    lblPagesFilledTemplate = label(filled, "lblPagesFilledTemplate");
    lblPagesFilledOverloadTemplate = label(overload, "lblPagesFilledOverloadTemplate");
    // The twins are children of this widget but in no layout, so unhidden they would appear over
    // the other controls.
    for (QLabel *twin : {lblPagesRemainingTemplate, lblImagesPerPageCalcTemplate, lblImagesPerPageTemplate,
                         lblPagesFilledTemplate, lblPagesFilledOverloadTemplate})
        twin->hide();

    tbImagesPerPage = named(new QSlider(Qt::Horizontal, this), "tbImagesPerPage");
    tbImagesPerPage->setMinimum(10);
    tbImagesPerPage->setTickInterval(10);
    tbImagesPerPage->setTickPosition(QSlider::TicksBelow);
    pbPageFilling = named(new QProgressBar(this), "pbPageFilling");
    pbPageFilling->setTextVisible(false);

    // The row advances only after the last widget in it, which puts a caption and its control side
    // by side.
    int row = 0;
    grid->addWidget(pagesCaption, row, 0);
    grid->addLayout(pagesPlace, row++, 1);
    grid->addWidget(chkLayoutNoTextArea, row++, 0, 1, 2);
    grid->addWidget(lblPagesRemaining, row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Durchschnittliche Bildanzahl je Seite"), this), row++, 0, 1, 2);
    grid->addWidget(tbImagesPerPage, row++, 0, 1, 2);
    grid->addWidget(lblImagesPerPageCalc, row, 0);
    grid->addWidget(lblImagesPerPage, row++, 1);
    auto *fillCaption = new QLabel(QStringLiteral("Füllgrad"), this);
    grid->addWidget(fillCaption, row, 0);
    grid->addWidget(pbPageFilling, row++, 1);
    grid->addWidget(lblPagesFilled, row++, 0, 1, 2);
    grid->addWidget(lblPagesFilledOverload, row++, 0, 1, 2);
    // The row now lies below the last widget and takes the spare height, keeping the controls
    // together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    m_pages->VisibilityCheck = false;
    m_pages->OnChange = [this] { Recalculate(); };
    connect(edtPages, &QLineEdit::textChanged, this, [this] {
        if (Initialized)
            Recalculate();
    });
    // Only a move by the customer passes. Recalculate sets m_settingPosition while it changes the
    // slider and calls TrackbarChange itself afterwards.
    connect(tbImagesPerPage, &QSlider::valueChanged, this, [this] {
        if (!m_settingPosition && Initialized)
            TrackbarChange();
    });
    // Leaving out layouts with text areas changes what some pages take: the
    // count promised follows, the average the customer set stays.
    connect(chkLayoutNoTextArea, &QCheckBox::toggled, this, [this] {
        if (Initialized) {
            ReadInputs();
            TrackbarChange();
        }
    });
}

TFraPluginAutofillFillParameters::~TFraPluginAutofillFillParameters() = default;

// Without a provider, or with one that is not discrete, the pages are typed into the field.
bool TFraPluginAutofillFillParameters::PagesListShown() const
{
    return Provider && Provider->Discrete();
}

int TFraPluginAutofillFillParameters::PagesCount() const
{
    if (PagesListShown())
        return m_pages->HasComboBox() ? m_pages->GetPageCount() : 0;
    return edtPages->text().isEmpty() ? 0 : edtPages->text().toInt();
}

// Before Initialize the count is only stored; the Update in there picks it up.
void TFraPluginAutofillFillParameters::SetImageCount(int count)
{
    m_imageCount = count;
    if (Initialized)
        Update();
}

// Provider, Extended, StartPage, Room, DefaultPageCount and NoTextAreaPreset are read from here
// on, so the caller sets them first.
void TFraPluginAutofillFillParameters::Initialize()
{
    if (PagesListShown()) {
        m_pages->Initialize(cbxPages, *Provider, nullptr);
        m_pages->SetPageCount(DefaultPageCount);
    } else {
        // On a repeated call Initialized is already true, and setText would recalculate before the
        // other presets are in place.
        const QSignalBlocker block(edtPages);
        edtPages->setText(QString::number(DefaultPageCount));
    }
    chkLayoutNoTextArea->setChecked(NoTextAreaPreset);
    Update();
    // Update and not just Recalculate, because a change of the arrangement also decides whether
    // the slider can be moved.
    if (Extended)
        Extended->OnChange = [this] { Update(); };
    // Set last, so that on the first call the text area box can take its preset without starting
    // its handler.
    Initialized = true;
}

void TFraPluginAutofillFillParameters::ReadInputs()
{
    m_figures.ImageCount = m_imageCount;
    m_figures.PagesCount = PagesCount();
    m_figures.StartPage = StartPage;
    // Without the extended settings the arrangement is afaExisting and the limits are 0, which
    // also leaves the slider disabled in Update.
    m_figures.Arrangement = Extended ? Extended->Arrangement() : TAutoFillArrangement::afaExisting;
    m_figures.FixedImageCount = Extended ? Extended->FixedImageCount() : 0;
    m_figures.ImagePerPageLimit = Extended ? Extended->ImagePerPageLimit() : 0;
    m_figures.LastImageNumber = Extended ? Extended->LastImageNumber() : 0;
    m_figures.Room = Room;
    m_figures.TextInfos = Extended && Extended->ImageTextInfos() != 0;
    m_figures.NoTextAreas = chkLayoutNoTextArea->isChecked();
}

void TFraPluginAutofillFillParameters::Update()
{
    Recalculate();
    // The list or the field, in the same place (shown by hand, the field
    // would keep no place and lie over the caption).
    m_pagesPlace->setCurrentWidget(PagesListShown() ? static_cast<QWidget *>(cbxPages) : edtPages);
    // Reads the arrangement that Recalculate has just refreshed, so it must come after that call.
    tbImagesPerPage->setEnabled(m_figures.Arrangement == TAutoFillArrangement::afaRandom);
}

void TFraPluginAutofillFillParameters::Recalculate()
{
    ReadInputs();
    m_figures.Recalculate();
    lblImagesPerPageCalc->setText(Format(lblImagesPerPageCalcTemplate->text(), AutofillNumberText(m_figures.CalculatedShown)));
    lblPagesRemaining->setText(Format(lblPagesRemainingTemplate->text(), StartPage, std::max(m_figures.PagesToFill(), 0)));
    // Each of the three slider calls can change the value and emit valueChanged; the flag keeps
    // those half-set states out of the figures.
    m_settingPosition = true;
    // The maximum is held at or above the minimum: a calculated 5 with a minimum of 10 gives a
    // range of 10 to 10.
    tbImagesPerPage->setMaximum(std::max(m_figures.TrackbarMaximum, m_figures.TrackbarMinimum()));
    tbImagesPerPage->setMinimum(m_figures.TrackbarMinimum());
    tbImagesPerPage->setValue(m_figures.Position);
    m_settingPosition = false;
    // Called directly because the slider emits nothing when its value stays the same, while the
    // labels may still need new figures.
    TrackbarChange();
}

void TFraPluginAutofillFillParameters::TrackbarChange()
{
    ReadInputs();
    // The slider's own value is used, so a position that was clamped to the range reaches the
    // figures as it is shown.
    m_figures.SetPosition(tbImagesPerPage->value());
    lblImagesPerPage->setText(Format(lblImagesPerPageTemplate->text(), AutofillNumberText(m_figures.Current)));
    lblPagesFilled->setText(Format(lblPagesFilledTemplate->text(), m_figures.PagesNeededMin, m_figures.PagesNeededMax));
    // The values fill the placeholders in order: with 4 pages left, 60 images that fit and 75
    // given, the text names 4, 60 and 75.
    lblPagesFilledOverload->setText(Format(lblPagesFilledOverloadTemplate->text(), std::max(m_figures.PagesToFill(), 0),
                                           m_figures.AdjustedImageCount, m_imageCount));
    lblPagesFilledOverload->setVisible(m_figures.Overload);
    pbPageFilling->setMaximum(m_figures.FillMaximum);
    // QProgressBar ignores a value above its maximum and would keep the old one, so 130 of 100 is
    // shown as a full bar.
    pbPageFilling->setValue(std::min(m_figures.FillPosition, m_figures.FillMaximum));
    // The overload display: the part above 100 % in the warning colour.
    pbPageFilling->setStyleSheet(m_figures.FillOverload ? QStringLiteral("QProgressBar::chunk { background: #e05050; }")
                                                        : QString());
    // Runs after all the labels are set, so a listener can read the adjusted counts. It also fires
    // during Initialize, while Initialized is still false on the first call.
    if (OnFiguresShown)
        OnFiguresShown();
}

// The value comes from the last calculation; a StartPage or Room assigned since then does not show
// in it yet.
int TFraPluginAutofillFillParameters::AdjustedRemainingPages() const
{
    return m_figures.AdjustedRemainingPages;
}

int TFraPluginAutofillFillParameters::AdjustedImageCount() const
{
    return m_figures.AdjustedImageCount;
}

} // namespace pelvaro
