#pragma once

// The first step of a design plug-in's wizard: one skin button per product
// category ("btnProduktKategorie<id>", placed and drawn by the layout, on the
// tabs of "registerProducts" when the layout has them), the products of the
// pressed category with prices and a preview, a help page per category, and
// "btnProduktKategorieAuswahl" to design the category (or a double-clicked
// product). Categories without a product whose article the master holds are
// not offered.

#include "ufraplugintask.h"

#include <QLabel>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TFraPluginPreislisteProduktList;
class TFraPluginPreislistePreviewController;
class TPluginProdukt;
class TPluginProduktKategorie;
class TSkinGuiButton;

class TFraPluginProduktKategorieAuswahl : public TFraPluginTask
{
    Q_OBJECT
public:
    static constexpr const char *DefaultSkinFile = "layout_produktkategorie.xml";

    // configuredSkinFile: the catalogue's "productcategoryskinfile"; taken when
    // it exists in the skin folder.
    explicit TFraPluginProduktKategorieAuswahl(QWidget *owner = nullptr,
                                               const QString &configuredSkinFile = QString());
    ~TFraPluginProduktKategorieAuswahl() override;

    QString ClassName() const override { return QStringLiteral("TFraPluginProduktKategorieAuswahl"); }
    void CreateSkinControls() override;
    void Initialize() override;

    void SelectKategorie(const TPluginProduktKategorie *category);
    bool IsKategorieAvailable(const TPluginProduktKategorie &category) const;

    const TPluginProduktKategorie *SelectedKategorie() const { return m_selected; }
    const TPluginProduktKategorie *ChosenKategorie() const { return m_chosenKategorie; }
    const TPluginProdukt *ChosenProdukt() const { return m_chosenProdukt; }
    const std::vector<TSkinGuiButton *> &HiddenButtons() const { return m_hiddenButtons; }

    // Button presses of the step (public so a driver can reach them).
    void KategorieButtonClick(const TPluginProduktKategorie *category);
    void AuswahlClick();
    void HelpClick();
    void ProductDblClick();

    std::vector<const TPluginProduktKategorie *> ProduktKategorieList; // not owned
    std::vector<const TPluginProdukt *> ProduktList;                   // not owned
    std::function<void(TFraPluginProduktKategorieAuswahl *)> OnSelect;

    QLabel *imgProduktPreview = nullptr;
    TFraPluginPreislisteProduktList *FraProduktList = nullptr;

private:
    void UpdateControls();
    void FillProducts();
    void ReportChoiceError(const std::exception &e);

    const TPluginProduktKategorie *m_selected = nullptr;
    const TPluginProduktKategorie *m_chosenKategorie = nullptr;
    const TPluginProdukt *m_chosenProdukt = nullptr;
    std::vector<TSkinGuiButton *> m_hiddenButtons;
    std::vector<std::pair<TSkinGuiButton *, const TPluginProduktKategorie *>> m_categoryButtons;
    TSkinGuiButton *m_btnHelp = nullptr;
    TSkinGuiButton *m_btnAuswahl = nullptr;
    std::unique_ptr<TFraPluginPreislistePreviewController> m_preview;
};

} // namespace pelvaro
