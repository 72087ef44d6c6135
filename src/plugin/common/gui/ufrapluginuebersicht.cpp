/*
 * Lets the customer choose product, quantity and article options for a finished design, then
 * renders it and fills WizardData with the order. Initialize wires the list and the skin, Show
 * loads the page analysis and the products and activates the step. A change of product or quantity
 * renews prices and page hints. StateFor refreshes the analyzer's ShortProjects list, which the
 * page messages and the product filter read right afterwards. NextClick runs the checks, calls
 * RenderAll and then OnFinish; a failed check or a stop travels as EAbort and leaves the step
 * open.
 */
#include "ufrapluginuebersicht.h"

#include "ufrapluginpreislisteproduktlist.h"
#include "ufrmpluginstatus.h"
#include "plugin/common/render/upluginprojektrendererhook.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelauspraegung.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/upluginsusersettings.h"
#include "gui/unumberbox.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskincontroller.h"
#include "gui/uguivalidator.h"
#include "gui/ufrmhelp.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <cmath>

namespace pelvaro {

namespace {

// The constructor makes one combo box per entry, and CreateSkinControls makes a label for the same
// set. A type added here needs its label there too; an article option without a box makes Validate
// stop with a warning.
const char *const kOptionTypes[] = {"F", "K", "O", "G", "C", "B", "R", "P"};

QString SkinProperty(const TSkinController *controller, const void *control, const QString &name)
{
    if (!controller)
        return {};
    QStringList properties;
    controller->GetControlProperties(control, properties, true);
    // Entries have the form name=value and the first match wins. The value is all that follows the
    // first equals sign, so "alert=a=b" yields "a=b".
    for (const QString &p : properties)
        if (p.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return p.section(u'=', 1);
    return {};
}

} // namespace

// ---------------------------------------------------------------- options

TArtikelAuspraegungAuswahlController::TArtikelAuspraegungAuswahlController(QWidget *frame,
                                                                           TSkinController *skinController,
                                                                           TSkinGuiPaintbox *paintbox)
    : m_frame(frame), m_skinController(skinController), m_paintbox(paintbox)
{
}

// Matches the frame's option boxes to the article by the type in their object names. Boxes without
// a matching option are hidden, so a null article hides them all. The matched ones go into m_boxes
// under their upper-case type.
void TArtikelAuspraegungAuswahlController::ShowArtikel(const TArtikel *article)
{
    PELVARO_TRY
    {
        m_article = article;
        m_boxes.clear();
        bool anyShown = false;
        for (QComboBox *box : m_frame->findChildren<QComboBox *>()) {
            const QString name = box->objectName();
            if (!name.startsWith(QLatin1String("cbxProduktOption"), Qt::CaseInsensitive))
                continue;
            // "cbxProduktOption_F" gives the type "F". Dropping the first three letters of the
            // same name gives "lblProduktOption_F", the label looked up below, so the names in the
            // constructor and in CreateSkinControls must keep this pattern.
            const QString type = name.section(u'_', 1);
            const TArtikelAuspraegung *option = article ? article->FindAuspraegung(type, false) : nullptr;
            if (option) {
                m_boxes.insert(type.toUpper(), box);
                // The earlier choice is remembered by its text, so it survives a change of product
                // when the new article offers the same text. Otherwise the option's default is
                // taken, if it has one.
                const QString before = box->currentText();
                box->clear();
                for (const TArtikelAuspraegungValue &v : option->Values())
                    box->addItem(v.Text);
                int index = box->findText(before);
                if (index < 0 && !option->Default.isEmpty())
                    if (const TArtikelAuspraegungValue *def = option->FindValue(option->Default))
                        index = box->findText(def->Text);
                // QComboBox selects the first item by itself when an empty box is filled. Setting
                // -1 undoes that, so that Validate asks for a choice instead of accepting one
                // nobody made.
                box->setCurrentIndex(index);
                box->show();
                anyShown = true;
            } else {
                box->hide();
            }
            // A label with a Width of 20 or less keeps its visibility as it is. The background
            // below follows the same limit and shows when at least one option does.
            if (m_paintbox)
                if (TSkinGuiControl *label = m_paintbox->FindControl(QStringLiteral("lbl") + name.mid(3));
                    label && label->Width > 20)
                    label->SetVisible(option != nullptr);
        }
        if (m_paintbox)
            if (TSkinGuiControl *bg = m_paintbox->FindControl(QStringLiteral("imgProduktOptionBg")); bg && bg->Width > 20)
                bg->SetVisible(anyShown);
    }
    PELVARO_RETHROW("%s.ShowArtikel", ClassName())
}

void TArtikelAuspraegungAuswahlController::Validate() const
{
    if (!m_article)
        return;
    for (const TArtikelAuspraegung &option : m_article->Auspraegungen()) {
        QComboBox *box = BoxOf(option.Type);
        // Relies on Validate leaving by exception when the condition is false, since box is
        // dereferenced a few lines further down.
        TGuiValidator::Validate(box != nullptr, nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Keine Eingabemöglichkeit für Option ") + option.Title);
        // The skin can give each box its own message through the property "alert"; the general
        // text is the fallback.
        QString alert = SkinProperty(m_skinController, box, QStringLiteral("alert"));
        if (alert.isEmpty())
            alert = QStringLiteral("Bitte wählen Sie eine Option aus.");
        TGuiValidator::Validate(box->currentIndex() >= 0, box, TMsgDlgType::Warning, alert);
    }
}

QString TArtikelAuspraegungAuswahlController::GetAuswahl() const
{
    // Checked first, so that each option has a box with a chosen entry before the loop below
    // follows the pointers. The keys come in the order of the article's options: "A1" and "M"
    // become "A1 M", and an article without options gives an empty string.
    Validate();
    QStringList keys;
    if (m_article)
        for (const TArtikelAuspraegung &option : m_article->Auspraegungen())
            keys << option.FindValueByText(BoxOf(option.Type)->currentText(), true)->Key;
    return keys.join(u' ');
}

// ---------------------------------------------------------------- step

TFraPluginUebersicht::TFraPluginUebersicht(QWidget *owner)
    : TFraPluginTask(owner), m_preview(std::make_unique<TFraPluginPreislistePreviewController>())
{
    setObjectName(QStringLiteral("FraPluginUebersicht"));
    SkinFile = QStringLiteral("layout_uebersicht.xml");
    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    edtAnzahl = new QLineEdit(this);
    edtAnzahl->setObjectName(QStringLiteral("edtAnzahl"));
    // Typing is limited to five digits, so the largest entry is 99999 and fits an int. An empty
    // field and 0 remain possible; NextClick turns both away.
    edtAnzahl->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,5}")), edtAnzahl));
    edtAnzahl->setAlignment(Qt::AlignRight);
    edtAnzahl->installEventFilter(this);
    TNumberBox::Attach(edtAnzahl);
    for (QLineEdit **e : {&edtPreis, &edtPreisGesamt}) {
        *e = new QLineEdit(this);
        (*e)->setReadOnly(true);
        (*e)->setAlignment(Qt::AlignRight);
        (*e)->setFocusPolicy(Qt::NoFocus);
    }
    edtPreis->setObjectName(QStringLiteral("edtPreis"));
    edtPreisGesamt->setObjectName(QStringLiteral("edtPreisGesamt"));
    FraProduktList = new TFraPluginPreislisteProduktList(this);
    for (const char *type : kOptionTypes) {
        auto *box = new QComboBox(this);
        // ShowArtikel finds the box by this name and reads the type from it. The box stays hidden
        // until an article offers that option.
        box->setObjectName(QStringLiteral("cbxProduktOption_") + QLatin1String(type));
        box->hide();
        OptionBoxes.push_back(box);
    }
    m_preview->SetImage(imgPreview);
}

TFraPluginUebersicht::~TFraPluginUebersicht()
{
    // The status window is created on window(), not on this step, so it is deleted here by hand.
    // The pointer reads null when the window has already gone, and deleting null does nothing.
    delete m_status.data();
}

void TFraPluginUebersicht::CreateSkinControls()
{
    TFraPluginTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnPrevious"), [this](TSkinGuiControl *) { PreviousClick(); });
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { NextClick(); });
    m_lblPagesHinweis = AddSkinButton(QStringLiteral("lblPagesHinweis"), nullptr);
    m_lblPagesHinweis->ShowHighlightFrame = false;
    m_lblPagesEmptyHinweis =
        AddSkinButton(QStringLiteral("lblPagesEmptyHinweis"), [this](TSkinGuiControl *) { ShowPageMessage(2); });
    m_lblPagesEmptyHinweis->ShowHighlightFrame = false;
    m_btnHelpAktion = AddSkinButton(QStringLiteral("btnHelpAktion"), [this](TSkinGuiControl *) { HelpAktionClick(); });
    m_btnHelpAktion->Cursor = SkinCursors::crHandPoint;
    for (const char *type : {"F", "G", "O", "K", "B", "C", "R", "P"})
        AddSkinButton(QStringLiteral("lblProduktOption_") + QLatin1String(type), nullptr)->ShowHighlightFrame = false;
    AddSkinButton(QStringLiteral("imgProduktOptionBg"), nullptr)->ShowHighlightFrame = false;
}

void TFraPluginUebersicht::Initialize()
{
    TFraPluginTask::Initialize();
    // The caller has to fill ProduktList before Initialize; Show hands the same list to the
    // product frame.
    if (ProduktList.empty())
        throw Exception(QStringLiteral("Property ProduktList required"));
    FraProduktList->OnChange = [this] { ProductChanged(); };
    FraProduktList->OnFilter = [this](const TPluginProdukt &p, bool added, bool &accept) {
        AcceptProduct(p, added, accept);
    };
    // Set before the signal is connected, so that this first value does not yet start a price
    // calculation.
    edtAnzahl->setText(QStringLiteral("1"));
    connect(edtAnzahl, &QLineEdit::textChanged, this, [this] { QuantityChanged(); });
    // Has to come before the lines below: they read a property from the applied skin and hand on
    // the controller and the paint box, which InitSkin creates.
    InitSkin();
    const QString width = SkinProperty(SkinController(), FraProduktList, QStringLiteral("column.bezeichnung.width"));
    if (!width.isEmpty())
        FraProduktList->SetBezeichnungWidth(width.toInt());
    // Keeps plain pointers to the controller and the paint box. A further InitSkin replaces the
    // controller, so this object would have to be rebuilt after it; ReloadSkin keeps the
    // controller and needs no rebuild.
    m_options = std::make_unique<TArtikelAuspraegungAuswahlController>(this, SkinController(), PaintBox());
}

void TFraPluginUebersicht::Show()
{
    try {
        // The analyzer comes first because its data feeds the calculator and because the filter
        // AcceptProduct asks it about each product. The calculator in turn is handed to the list
        // before Fill.
        m_analyzer.Initialize(WizardData);
        m_calculator.Seitenanalyzer = m_analyzer.Data();
        FraProduktList->SetPreisBerechnung(&m_calculator);
        const QString category = WizardData && WizardData->ChosenKategorie ? WizardData->ChosenKategorie->Id : QString();
        FraProduktList->Fill(ProduktList, category);
        UpdatePrices();
        EnforceMinimumQuantity();
        UpdatePageHints();
        LogInfo(QStringLiteral("Bestellübersicht"));
        Activate();
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw ApplicationException(Format("Error in %s.Show", ClassName()), e);
    }
}

int TFraPluginUebersicht::Quantity() const
{
    // Text that is empty or not a number counts as 0.
    return edtAnzahl->text().toInt();
}

int TFraPluginUebersicht::StateFor(const TPluginProdukt &product)
{
    // Called for its side effect as well as its result: afterwards ShortProjects() describes the
    // product passed here, until the next call with another one.
    return WizardData ? m_analyzer.Execute(product) : 0;
}

void TFraPluginUebersicht::AcceptProduct(const TPluginProdukt &product, bool added, bool &accept)
{
    const int state = StateFor(product);
    // Stays true when the list of short projects is empty. One project with 20 pages where 24 are
    // required makes it false.
    bool allEqual = true;
    for (const TPluginProjektSeitenInformation *info : m_analyzer.ShortProjects())
        if (info->Pages != info->RequiredPages)
            allEqual = false;
    // Too many pages rule a product out in any case. Missing pages do so when a short project's
    // page count differs from the required one, the list passed added as true and the product is
    // PageFilling; if one of these does not hold, the product is accepted.
    accept = !(state == TPluginKonfigurationWizardSeitenanalyzer::ResultTooManyPages
               || (state == TPluginKonfigurationWizardSeitenanalyzer::ResultPagesMissing && !allEqual && added
                   && product.PageFilling));
}

void TFraPluginUebersicht::ProductChanged()
{
    // m_options is created at the end of Initialize, so a change reported before that leaves the
    // option boxes alone.
    if (m_options)
        m_options->ShowArtikel(FraProduktList->GetSelectedArtikel());
    UpdatePageHints();
    EnforceMinimumQuantity();
    UpdatePrices();
    m_preview->Show(FraProduktList->GetSelectedProdukt());
}

void TFraPluginUebersicht::QuantityChanged()
{
    // The prices come first, because UpdatePageHints shows the help button by the hint text that
    // UpdatePrices sets.
    UpdatePrices();
    UpdatePageHints();
}

void TFraPluginUebersicht::UpdatePrices()
{
    // Cleared before the selection is tested, so that no unit price stands there while no product
    // is selected.
    edtPreis->clear();
    const int q = Quantity();
    if (!FraProduktList->HasSelection())
        return;
    const TPluginProdukt *product = FraProduktList->GetSelectedProdukt();
    const TArtikel *article = FraProduktList->GetSelectedArtikel();
    // Leaves its result in m_calculator.Preis, from which the shown unit price is taken.
    m_calculator.Execute(*product, *article, q, FraProduktList->GetSelectedPageArtikel());
    // What is shown is what the order line carries and the cart bills: the
    // unit price in cents, the promotions as the cart takes them off.
    m_shownUnitPrice = TPluginProduktPreisBerechnung::ShownUnitPrice(m_calculator.Preis);
    edtPreis->setText(Numbers::FormatFloat(QStringLiteral("0.00"), m_shownUnitPrice));
    // The discount and the total are worked out from the same catalogue, quantity and shown unit
    // price, so that the hint and the total agree.
    const TArtikelKatalogPtr katalog = TArtikelRepository::Instance().GetKatalog();
    const double discount = TPluginProduktPreisBerechnung::BilledAktionsRabatt(*article, q, m_shownUnitPrice, katalog);
    if (m_btnHelpAktion) {
        // An amount actually deducted takes precedence over the list's general promotion hint.
        if (discount != 0)
            m_btnHelpAktion->Hint = QStringLiteral("Es wurde ein Aktionsbetrag von EUR %1 berücksichtigt.\r\n"
                                                   "Bitte beachten Sie die Hinweise durch Klicken dieser Schaltfläche.")
                                        .arg(Numbers::FormatN(discount));
        else
            m_btnHelpAktion->Hint = FraProduktList->GetAktionHint();
    }
    const double total = TPluginProduktPreisBerechnung::BilledTotal(*article, q, m_shownUnitPrice, katalog);
    edtPreisGesamt->setText(Numbers::FormatFloat(QStringLiteral("0.00"), total));
}

void TFraPluginUebersicht::EnforceMinimumQuantity()
{
    const TPluginProdukt *product = FraProduktList->GetSelectedProdukt();
    // With a minimum of 10, a quantity of 3 or an empty field becomes 10, while 15 stays. The new
    // text fires textChanged, and QuantityChanged then renews the prices. QuantityChanged does not
    // call back here, so a lower number can be typed freely until the product changes or NextClick
    // checks it.
    if (product && Quantity() < product->BestellmengeMin)
        edtAnzahl->setText(QString::number(product->BestellmengeMin));
}

void TFraPluginUebersicht::UpdatePageHints()
{
    if (!PaintBox())
        return;
    int state = 0;
    if (const TPluginProdukt *product = FraProduktList->GetSelectedProdukt())
        state = StateFor(*product);
    const bool tooMany = state == TPluginKonfigurationWizardSeitenanalyzer::ResultTooManyPages;
    if (m_lblPagesHinweis)
        m_lblPagesHinweis->SetVisible(tooMany);
    // The two page labels exclude each other; too many pages takes precedence.
    if (m_lblPagesEmptyHinweis)
        m_lblPagesEmptyHinweis->SetVisible(!tooMany && state == TPluginKonfigurationWizardSeitenanalyzer::ResultPagesMissing);
    if (m_btnHelpAktion) {
        const TArtikel *article = FraProduktList->GetSelectedArtikel();
        // Needs an article with promotion prices, a quantity in the field and a hint text; if one
        // is missing the button is hidden.
        m_btnHelpAktion->SetVisible(article && article->HasAktionsPreise() && !edtAnzahl->text().isEmpty()
                                    && !m_btnHelpAktion->Hint.isEmpty());
    }
}

QString TFraPluginUebersicht::PageMessage(int mode) const
{
    QStringList lines;
    const bool several = WizardData && WizardData->Projects.size() > 1;
    // Builds one paragraph per short project, with a blank line between them. Mode 1 keeps only
    // projects without any designed page, other modes list them all. With 24 pages required and 20
    // designed the line reports 4 of 24; when the wizard holds several projects it is preceded by
    // the category title.
    for (const TPluginProjektSeitenInformation *info : m_analyzer.ShortProjects()) {
        if (mode == 1 && info->DesignedPages != 0)
            continue;
        QString line = info->DesignedPages == 0
                           ? QStringLiteral("Das Produkt wurde noch nicht gestaltet.")
                           : QStringLiteral("%1 von %2 Seiten wurden noch nicht gestaltet.")
                                 .arg(info->RequiredPages - info->DesignedPages)
                                 .arg(info->RequiredPages);
        if (several) {
            const TPluginKonfigurationWizardProjectData *project = WizardData->GetProject(info->CategoryId, true);
            if (project && project->Category)
                line = project->Category->Title + QStringLiteral(": ") + line;
        }
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n\r\n"));
}

void TFraPluginUebersicht::ShowPageMessage(int mode)
{
    // PageMessage reads the analyzer's last result, which may belong to another product the filter
    // asked about, so the selected product is analysed again first.
    if (const TPluginProdukt *product = FraProduktList->GetSelectedProdukt())
        StateFor(*product);
    const QString text = PageMessage(mode);
    if (!text.isEmpty())
        MessageDlg(text, mode == 1 ? TMsgDlgType::Warning : TMsgDlgType::Information, mbOK);
}

bool TFraPluginUebersicht::eventFilter(QObject *watched, QEvent *event)
{
    // A finger on the quantity brings up the keyboard; a tap elsewhere in the
    // step leaves it up until the step is left.
    if (watched == edtAnzahl && event->type() == QEvent::FocusIn)
        ShowKeyboard();
    // Enter takes the quantity typed: the keyboard goes and shows what it covered.
    if (watched == edtAnzahl && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            HideKeyboard();
    }
    // Neither event is swallowed here, so the field still receives its focus and the key.
    return TFraPluginTask::eventFilter(watched, event);
}

void TFraPluginUebersicht::hideEvent(QHideEvent *event)
{
    // The keyboard is a window without a parent and would stay on screen when the step is hidden.
    HideKeyboard();
    TFraPluginTask::hideEvent(event);
}

void TFraPluginUebersicht::ShowKeyboard()
{
    if (!m_keyboard) {
        // Created on first use and then kept, so later calls just show it again.
        m_keyboard = std::make_unique<TFrmVirtualKeyboard>(nullptr);
        // The heading stays in sight; the layout keeps the price list, the
        // quantity, the prices and the options out of the corner below it.
        m_keyboard->PlaceTopRight(TFrmVirtualKeyboard::BelowHeading);
    }
    // Its own window stays above the wizard; without a window manager nobody
    // else keeps it there.
    m_keyboard->show();
    m_keyboard->KeepOnTop();
}

void TFraPluginUebersicht::HideKeyboard()
{
    if (m_keyboard)
        m_keyboard->hide();
}

void TFraPluginUebersicht::PreviousClick()
{
    HideKeyboard();
    if (OnPrevious)
        OnPrevious();
}

void TFraPluginUebersicht::HelpAktionClick()
{
    // The help window stands where the keyboard would cover it.
    HideKeyboard();
    TFrmHelp help(window());
    help.ShowHelpFile(TPluginApplicationSettings::Instance().GetHelpFileName(THelpContextPlugin::hcAktionspreise));
}

void TFraPluginUebersicht::NextClick()
{
    try {
        // Validate shows its message and leaves by EAbort, which the outer catch takes. The
        // selection is checked first because the product pointer is followed from the next check
        // on.
        TGuiValidator::Validate(FraProduktList->HasSelection(), nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Sie haben keinen Artikel ausgewählt"));
        const TPluginProdukt *product = FraProduktList->GetSelectedProdukt();
        TGuiValidator::Validate(StateFor(*product) != TPluginKonfigurationWizardSeitenanalyzer::ResultTooManyPages,
                                nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Der ausgewählte Artikel verfügt nicht über die erforderliche "
                                               "Seitenanzahl. Bitte wählen Sie einen anderen Artikel oder reduzieren "
                                               "Sie die Seitenanzahl."));
        // Tested before the number, so that an empty field gets its own message and not the one
        // for an invalid quantity.
        TGuiValidator::ValidateNotEmpty(edtAnzahl, QStringLiteral("Bitte geben Sie eine Bestellmenge ein."));
        const int q = Quantity();
        TGuiValidator::Validate(q > 0, edtAnzahl, TMsgDlgType::Warning,
                                Format("%s ist keine gültige Bestellmenge", edtAnzahl->text()));
        TGuiValidator::Validate(q >= product->BestellmengeMin, edtAnzahl, TMsgDlgType::Information,
                                Format("Die Mindestbestellmenge für dieses Produkt beträgt %d Stück.",
                                       product->BestellmengeMin));
        m_options->Validate();
        // Refreshes ShortProjects() for the chosen product. A project without any designed page
        // ends the finish with a warning, while a partly designed one passes this loop.
        StateFor(*product);
        for (const TPluginProjektSeitenInformation *info : m_analyzer.ShortProjects()) {
            if (info->DesignedPages == 0) {
                ShowPageMessage(1);
                return;
            }
        }
        // The checks passed: the keyboard goes before the questions and the rendering.
        HideKeyboard();
        // An EAbort thrown by this callback ends the finish silently in the outer catch.
        if (OnBeforeFinish)
            OnBeforeFinish();
        // A stop during the question ends the finish: the design is kept, nothing rendered.
        if (IsStopped())
            return;
        // Brings edtPreis up to date, since the price is read back from it below. repaint() draws
        // at once, before the rendering keeps the event loop waiting.
        UpdatePrices();
        repaint();
        try {
            // Comes before the assignments to WizardData, so that a failed rendering leaves the
            // article, options, quantity and price there untouched.
            RenderAll();
            WizardData->MainArtikel = FraProduktList->GetSelectedArtikel();
            WizardData->Bezeichnung = m_options->GetAuswahl();
            WizardData->PageArtikel = FraProduktList->GetSelectedPageArtikel();
            WizardData->Anzahl = q;
            // Taken from the field and not from the calculator, so that the order carries the
            // rounded figure the customer saw.
            WizardData->Preis = Numbers::StrToFloat(edtPreis->text());
            if (OnFinish)
                OnFinish();
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &e) {
            // The stop ended the rendering (wrapped on its way out): no render
            // error, and nobody is told.
            if (IsStopped()) {
                LogInfo(QStringLiteral("The finish was ended by the stop; nothing is handed on"));
                return;
            }
            // Exceptions from OnFinish arrive here as well as those from the rendering.
            TPluginApplicationSettings::Instance().HandleException(
                QStringLiteral("Es ist ein Fehler beim Berechnen des Produkts aufgetreten."), e, 0, true);
        }
    } catch (const EAbort &) {
        // a check told the customer; the step stays
    }
}

void TFraPluginUebersicht::RenderAll()
{
    PELVARO_TRY
    {
        const TPluginProdukt *product = FraProduktList->GetSelectedProdukt();
        m_status = new TFrmPluginStatus(window());
        TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
        struct Guard
        {
            TPluginApplicationSettings &root;
            QPointer<TFrmPluginStatus> &status;
            ~Guard()
            {
                // Runs on every way out, including an exception: input is released and the status
                // window deleted. The deletion also resets m_status to null, which ReportProgress
                // tests.
                root.UnblockUserInput();
                delete status.data();
            }
        } guard{root.BlockUserInput(), m_status};
        WizardData->PrintFiles.clear();
        // A finish that fails hands nothing on: its print files go and its job
        // number is free again for the next finish.
        TPluginConcreteUserSettings *entry = root.GetPluginUserSettings();
        const int lastNumber = entry->LastProjectNumber;
        try {
            for (const auto &project : WizardData->Projects) {
                const QString id = project->Category ? project->Category->Id : QString();
                // A count of 0 for the category falls back to the product's own Pages. A product
                // with 24 pages and no count for this category thus gives 24, but the renderer
                // receives it only if the product is PageFilling, and 0 otherwise.
                int pages = product->GetPagesForCategory(id);
                if (pages == 0)
                    pages = product->Pages;
                // Tested ahead of each project; within a project ReportProgress does the same.
                if (IsStopped())
                    throw EAbort(QStringLiteral("Stopped from outside"));
                std::unique_ptr<IPluginProjektRenderer> renderer = PluginProjektRenderer::Create();
                repaint();
                renderer->Render(*WizardData, *project, product->PageFilling ? pages : 0,
                                 [this](int state, const std::vector<int> &values) { ReportProgress(state, values); });
            }
        } catch (...) {
            for (const QString &file : std::as_const(WizardData->PrintFiles))
                if (QFileInfo(file).isAbsolute())
                    QFile::remove(file);
            WizardData->PrintFiles.clear();
            entry->LastProjectNumber = lastNumber;
            throw;
        }
    }
    PELVARO_RETHROW("%s.Finish", ClassName())
}

bool TFraPluginUebersicht::IsStopped() const
{
    // Without a Stopped callback the step counts as not stopped.
    return Stopped && Stopped();
}

void TFraPluginUebersicht::ReportProgress(int state, const std::vector<int> &values)
{
    // Throwing out of the callback is how a stop breaks off a running Render. RenderAll then
    // cleans up, and NextClick recognises the stop by asking IsStopped again.
    if (IsStopped())
        throw EAbort(QStringLiteral("Stopped from outside"));
    if (state == 2) {
        // nothing progressed: a stop that came meanwhile is taken now
        QApplication::processEvents();
        if (IsStopped())
            throw EAbort(QStringLiteral("Stopped from outside"));
        return;
    }
    // Null when the status window was destroyed along with its parent; the rendering then goes on
    // without a display.
    if (!m_status)
        return;
    // The window appears with the first real progress report, not when RenderAll creates it.
    if (m_status->isHidden())
        m_status->ShowCentered();
    m_status->raise();
    if (state == 0) {
        // Values the renderer left out count as 0.
        const int a = values.size() > 0 ? values[0] : 0;
        const int b = values.size() > 1 ? values[1] : 0;
        const int c = values.size() > 2 ? values[2] : 0;
        m_status->SetTitle(QStringLiteral("Seiten werden berechnet"));
        m_status->SetStatus(Format("Element %d/%d, Seite %d", a, b, c));
        // Element 3 of 8 is 37.5 percent and shows 38; 1 of 8 is 12.5 and shows 12, as nearbyint
        // by default rounds halves to the even number. A total of 0 shows 0 instead of dividing by
        // it.
        m_status->SetProgress(b > 0 ? static_cast<int>(std::nearbyint(100.0 * a / b)) : 0);
    } else if (state == 1) {
        m_status->SetTitle(QStringLiteral("Leere Seiten einfügen"));
        m_status->SetStatus(QString());
        m_status->SetProgress(0);
    }
    m_status->repaint();
    // Lets a pending stop come in while the rendering holds this thread, which is why it is tested
    // once more right after.
    QApplication::processEvents();
    if (IsStopped())
        throw EAbort(QStringLiteral("Stopped from outside"));
}

} // namespace pelvaro
