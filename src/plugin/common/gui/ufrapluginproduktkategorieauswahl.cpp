/*
 * Lets the customer pick a product category from skin buttons and, within it, a product from the
 * price list. Both lists must be set before Initialize, which loads the skin and hooks up its
 * tabs. The current category, m_selected, decides whether list, picture and help button are
 * available. A first click on a category fills the list; a second click, the select button or a
 * double click on a product stores category and product and calls OnSelect.
 */
#include "ufrapluginproduktkategorieauswahl.h"

#include "ufrapluginpreislisteproduktlist.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelrepository.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskintabcontrol.h"
#include "gui/skin/uskintabcontrolfactory.h"
#include "gui/ufrmhelp.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFileInfo>

namespace pelvaro {

namespace {

const QString kTabs = QStringLiteral("registerProducts");

} // namespace

TFraPluginProduktKategorieAuswahl::TFraPluginProduktKategorieAuswahl(QWidget *owner, const QString &configuredSkinFile)
    : TFraPluginTask(owner), m_preview(std::make_unique<TFraPluginPreislistePreviewController>())
{
    setObjectName(QStringLiteral("FraPluginProduktKategorieAuswahl"));
    const QString configured = configuredSkinFile.trimmed();
    const QString path = configured.isEmpty() ? QString()
                                              : SkinFilePath(TSkinController::DefaultSkinDirectory(), configured);
    // A configured skin whose file does not exist falls back to the default one. SkinFile keeps
    // the configured name, not the full path.
    SkinFile = !path.isEmpty() && QFileInfo(path).isFile() ? configured : QString::fromLatin1(DefaultSkinFile);
    LogInfo(Format("Using Produktkategorie Skin %s", SkinFile));
    imgProduktPreview = new QLabel(this);
    imgProduktPreview->setObjectName(QStringLiteral("imgProduktPreview"));
    imgProduktPreview->setAlignment(Qt::AlignCenter);
    imgProduktPreview->hide();
    FraProduktList = new TFraPluginPreislisteProduktList(this);
    FraProduktList->hide();
    // Runs after each Fill and on row changes; without a selected product the null pointer clears
    // the picture.
    FraProduktList->OnChange = [this] { m_preview->Show(FraProduktList->GetSelectedProdukt()); };
    FraProduktList->OnDblClick = [this] { ProductDblClick(); };
}

TFraPluginProduktKategorieAuswahl::~TFraPluginProduktKategorieAuswahl() = default;

// Uses the same article test as the product list, so a category whose products all lack a usable
// article is not offered. One usable article is enough.
bool TFraPluginProduktKategorieAuswahl::IsKategorieAvailable(const TPluginProduktKategorie &category) const
{
    for (const TPluginProdukt *p : ProduktList) {
        if (!p || p->Category != category.Id)
            continue;
        const TArtikelPtr article = TArtikelRepository::Instance().FindArtikel(p->ArtikelNr);
        if (article && !article->IsEmpty())
            return true;
    }
    return false;
}

void TFraPluginProduktKategorieAuswahl::CreateSkinControls()
{
    m_categoryButtons.clear();
    m_hiddenButtons.clear();
    for (const TPluginProduktKategorie *category : ProduktKategorieList) {
        if (!category)
            continue;
        // The handler keeps the category pointer, so the categories must outlive the buttons.
        TSkinGuiButton *button = AddSkinButton(QStringLiteral("btnProduktKategorie") + category->Id,
                                               [this, category](TSkinGuiControl *) { KategorieButtonClick(category); });
        m_categoryButtons.emplace_back(button, category);
        if (!IsKategorieAvailable(*category)) {
            button->SetVisible(false);
            // Remembered because switching tabs can show the button again; Initialize uses this
            // list to prevent that.
            m_hiddenButtons.push_back(button);
        }
    }
    m_btnHelp = AddSkinButton(QStringLiteral("btnProduktKategorieHelp"), [this](TSkinGuiControl *) { HelpClick(); });
    m_btnAuswahl =
        AddSkinButton(QStringLiteral("btnProduktKategorieAuswahl"), [this](TSkinGuiControl *) { AuswahlClick(); });
}

void TFraPluginProduktKategorieAuswahl::Initialize()
{
    TFraPluginTask::Initialize();
    // Checked before the skin is loaded, because the buttons are made from the categories and
    // hidden according to the products.
    if (ProduktKategorieList.empty())
        throw Exception(QStringLiteral("Property ProduktKategorieList required"));
    if (ProduktList.empty())
        throw Exception(QStringLiteral("Property ProduktList required"));
    InitSkin();
    QStringList properties;
    SkinController()->GetControlProperties(FraProduktList, properties, true);
    // A skin entry of column.bezeichnung.width=320 passes 320 on; text that is not a number
    // becomes 0, which the list ignores.
    for (const QString &p : properties)
        if (p.startsWith(QLatin1String("column.bezeichnung.width="), Qt::CaseInsensitive))
            FraProduktList->SetBezeichnungWidth(p.section(u'=', 1).toInt());
    // A skin without this tab control gives null, and the tab handling is left out.
    if (auto *tabs = dynamic_cast<TSkinControllerTabControl *>(SkinController()->GetTabControl(kTabs, true))) {
        for (TSkinGuiButton *b : m_hiddenButtons)
            b->SetVisible(false);
        TSkinTabControl &tab = tabs->TabControl();
        tab.OnControlShowing = [this](TSkinTabControlState *, const TSkinTabControlBoundControl &c, bool &visible) {
            for (TSkinGuiButton *b : m_hiddenButtons)
                if (c.SkinControl.get() == b)
                    visible = false;
        };
        // Changing the tab drops the chosen category, as its button may no longer be on show.
        tab.OnStateActivated = [this](TSkinTabControl *, const QString &) {
            m_selected = nullptr;
            UpdateControls();
        };
        // The initial state was shown before the rule was set.
        for (TSkinGuiButton *b : m_hiddenButtons)
            b->SetVisible(false);
    }
    m_preview->SetImage(imgProduktPreview);
    UpdateControls();
}

void TFraPluginProduktKategorieAuswahl::UpdateControls()
{
    if (m_btnHelp) {
        m_btnHelp->SetEnabled(m_selected != nullptr);
        if (m_btnHelp->IsVisible())
            m_btnHelp->Invalidate();
    }
    // A category chosen earlier in the wizard also enables the button, so a returning customer can
    // go on without choosing again.
    if (m_btnAuswahl)
        m_btnAuswahl->SetEnabled(m_selected || (WizardData && WizardData->ChosenKategorie));
    FraProduktList->setVisible(m_selected != nullptr);
    imgProduktPreview->setVisible(m_selected != nullptr);
}

void TFraPluginProduktKategorieAuswahl::FillProducts()
{
    FraProduktList->Fill(ProduktList, m_selected ? m_selected->Id : QString());
}

void TFraPluginProduktKategorieAuswahl::SelectKategorie(const TPluginProduktKategorie *category)
{
    if (auto *tabs = dynamic_cast<TSkinControllerTabControl *>(
            SkinController() ? SkinController()->GetTabControl(kTabs, true) : nullptr);
        tabs && category) {
        TSkinTabControl &tab = tabs->TabControl();
        if (TSkinTabControlState *state =
                tab.FindStateOfControl(QStringLiteral("btnProduktKategorie") + category->Id);
            state && state != tab.ActiveState)
            tab.ActivateState(state->Id);
    }
    // Must follow the tab change: activating a state runs OnStateActivated, which sets m_selected
    // to null.
    m_selected = category;
    UpdateControls();
    FillProducts();
}

void TFraPluginProduktKategorieAuswahl::KategorieButtonClick(const TPluginProduktKategorie *category)
{
    if (category != m_selected) {
        m_selected = category;
        // Before FillProducts, since filling shows the first product's picture and the preview
        // ignores an image that is still hidden.
        UpdateControls();
        FillProducts();
        return;
    }
    // The category was already selected, so this second click counts as pressing the select
    // button.
    if (m_btnAuswahl && m_btnAuswahl->IsEnabled())
        AuswahlClick();
}

void TFraPluginProduktKategorieAuswahl::ReportChoiceError(const std::exception &e)
{
    TPluginApplicationSettings::Instance().HandleException(
        QStringLiteral("Es ist ein Fehler beim Initialisieren des Projekts aufgetreten."), e, 0, true);
}

void TFraPluginProduktKategorieAuswahl::AuswahlClick()
{
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // EAbort ends the choice without a message; other standard exceptions are reported to the
    // customer.
    try {
        // The category on screen wins; without one the earlier choice from the wizard data is
        // taken, and no product goes with it.
        m_chosenKategorie = m_selected ? m_selected : (WizardData ? WizardData->ChosenKategorie : nullptr);
        // The product row the customer sees chosen is the product designed.
        m_chosenProdukt = nullptr;
        // isVisibleTo asks about the list within this page, whether or not the page itself is on
        // screen. The category test below it refuses a row from another category's filling.
        if (m_selected && FraProduktList->isVisibleTo(this))
            if (const TPluginProdukt *product = FraProduktList->GetSelectedProdukt();
                product && product->Category == m_selected->Id)
                m_chosenProdukt = product;
        if (OnSelect)
            OnSelect(this);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ReportChoiceError(e);
    }
}

void TFraPluginProduktKategorieAuswahl::ProductDblClick()
{
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    try {
        const TPluginProdukt *product = FraProduktList->GetSelectedProdukt();
        if (!product)
            return;
        // Thrown inside the try, so it is reported like other errors and does not escape into the
        // event handling.
        if (!WizardData)
            throw Exception(Format("%s: no wizard data", ClassName()));
        // The category is looked up from the product itself, not taken from m_selected.
        m_chosenKategorie = WizardData->GetProduktKategorie(product->Category);
        m_chosenProdukt = product;
        if (OnSelect)
            OnSelect(this);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ReportChoiceError(e);
    }
}

void TFraPluginProduktKategorieAuswahl::HelpClick()
{
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    if (!m_selected)
        return;
    QString file = TPluginApplicationSettings::Instance().GetHelpFileName(THelpContextPlugin::hcProduktKategorieDetail);
    // The category's id takes the place of %s in the configured file name.
    file.replace(QStringLiteral("%s"), m_selected->Id);
    TFrmHelp help(window());
    help.ShowHelpFile(file);
}

} // namespace pelvaro
