#pragma once

// The last step of the wizard: the customer picks the product (article) among
// the chosen category's products, enters the quantity and the article's
// options, sees unit price, total and promotions, and Finish checks the pages
// of the designed projects against the product, renders every project into
// print files and hands article, options, quantity and unit price to the
// wizard data. Layout: "layout_uebersicht.xml".

#include "ufraplugintask.h"
#include "upluginkonfigurationwizardseitenanalyzer.h"
#include "plugin/common/engine/upluginproduktpreisberechnung.h"

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;

namespace pelvaro {

class TArtikel;
class TFraPluginPreislisteProduktList;
class TFraPluginPreislistePreviewController;
class TFrmPluginStatus;
class TFrmVirtualKeyboard;
class TPluginProdukt;
class TSkinGuiButton;
class TSkinGuiControl;

// The option boxes "cbxProduktOption_<type>" of a frame for one article.
class TArtikelAuspraegungAuswahlController
{
public:
    TArtikelAuspraegungAuswahlController(QWidget *frame, TSkinController *skinController, TSkinGuiPaintbox *paintbox);
    QString ClassName() const { return QStringLiteral("TArtikelAuspraegungAuswahlController"); }
    // Fills and shows the boxes of the article's options, hides the others.
    void ShowArtikel(const TArtikel *article);
    void Validate() const;
    // The chosen value keys, in the article's option order, one blank apart.
    QString GetAuswahl() const;
    QComboBox *BoxOf(const QString &type) const { return m_boxes.value(type.toUpper()); }

private:
    QWidget *m_frame;
    TSkinController *m_skinController;
    TSkinGuiPaintbox *m_paintbox;
    const TArtikel *m_article = nullptr;
    QMap<QString, QComboBox *> m_boxes;
};

class TFraPluginUebersicht : public TFraPluginTask
{
    Q_OBJECT
public:
    explicit TFraPluginUebersicht(QWidget *owner = nullptr);
    ~TFraPluginUebersicht() override;

    QString ClassName() const override { return QStringLiteral("TFraPluginUebersicht"); }
    void CreateSkinControls() override;
    void Initialize() override;
    // Entering the step; errors are raised as "Error in TFraPluginUebersicht.Show".
    virtual void Show();

    void ProductChanged();
    void QuantityChanged();
    void AcceptProduct(const TPluginProdukt &product, bool added, bool &accept);
    void UpdatePrices();
    void EnforceMinimumQuantity();
    void UpdatePageHints();
    // mode 1 from Finish (only wholly empty projects, a warning), 2 from the hint.
    QString PageMessage(int mode) const;
    void ShowPageMessage(int mode);
    void NextClick();   // Finish
    void PreviousClick();
    void HelpAktionClick();
    // Raises EAbort once the run is stopped (before and after turning the loop).
    void ReportProgress(int state, const std::vector<int> &values);
    bool IsStopped() const;

    int Quantity() const;
    const TFraPluginPreislisteProduktList &ProductList() const { return *FraProduktList; }
    TArtikelAuspraegungAuswahlController *Options() const { return m_options.get(); }
    // The on-screen keyboard: shown while the quantity has the focus, gone when
    // the step is left; none before the quantity was first tapped.
    TFrmVirtualKeyboard *Keyboard() const { return m_keyboard.get(); }

    std::vector<const TPluginProdukt *> ProduktList; // not owned; required
    std::function<void()> OnPrevious;
    std::function<void()> OnBeforeFinish;
    std::function<void()> OnFinish;
    // True once the station stops the run: no print file is rendered after
    // that, a render under way ends at its next progress.
    std::function<bool()> Stopped;

    QLabel *imgPreview = nullptr;
    QLineEdit *edtAnzahl = nullptr;
    QLineEdit *edtPreis = nullptr;
    QLineEdit *edtPreisGesamt = nullptr;
    TFraPluginPreislisteProduktList *FraProduktList = nullptr;
    std::vector<QComboBox *> OptionBoxes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void RenderAll();
    void ShowKeyboard();
    void HideKeyboard();
    int StateFor(const TPluginProdukt &product);

    TPluginKonfigurationWizardSeitenanalyzer m_analyzer;
    TPluginProduktPreisBerechnung m_calculator;
    std::unique_ptr<TFraPluginPreislistePreviewController> m_preview;
    std::unique_ptr<TArtikelAuspraegungAuswahlController> m_options;
    QPointer<TFrmPluginStatus> m_status;
    std::unique_ptr<TFrmVirtualKeyboard> m_keyboard;
    TSkinGuiButton *m_btnHelpAktion = nullptr;
    TSkinGuiButton *m_lblPagesHinweis = nullptr;
    TSkinGuiButton *m_lblPagesEmptyHinweis = nullptr;
    double m_shownUnitPrice = 0;
};

} // namespace pelvaro
