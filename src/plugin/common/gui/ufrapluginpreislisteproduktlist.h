#pragma once

// The products of one category with their prices: per product a row with the
// article's name and unit price, then a row per promotion ("Aktion - ...")
// and per tier price ("ab 10 Stk."). Rows of one product share its id and its
// shade; selecting any of them selects the product. Shown in the category step
// (list prices) and in the overview (prices for the designed projects).

#include "business/catalogue/uartikelkatalog.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QLabel>
class QTableView;

namespace pelvaro {

class TArtikel;
class TPluginProdukt;
class TPluginProduktPreisBerechnung;

// The in-memory table "cdsProdukte": PRODUKTID, BEZEICHNUNG, PREIS (may be empty).
class TPluginPreislisteModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int ColumnId = 0;
    static constexpr int ColumnBezeichnung = 1;
    static constexpr int ColumnPreis = 2;

    struct Row
    {
        int ProduktId = 0;
        QString Bezeichnung;
        std::optional<double> Preis;
    };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRows(std::vector<Row> rows);
    const std::vector<Row> &Rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};

class TFraPluginPreislisteProduktList : public QWidget
{
    Q_OBJECT
public:
    explicit TFraPluginPreislisteProduktList(QWidget *parent = nullptr);
    ~TFraPluginPreislisteProduktList() override;

    void Fill(const std::vector<const TPluginProdukt *> &products, const QString &categoryId);
    bool HasSelection() const;
    const TPluginProdukt *GetSelectedProdukt() const;
    const TArtikel *GetSelectedArtikel() const;
    const TArtikel *GetSelectedPageArtikel() const;
    QString GetAktionHint() const;
    // Selects the first row of the i-th shown product.
    void SelectProdukt(int produktId);
    // The overview's calculator (not owned); none: list prices.
    void SetPreisBerechnung(TPluginProduktPreisBerechnung *calculator) { m_external = calculator; }
    // The product column's width and minimum width (the skin's "column.bezeichnung.width").
    void SetBezeichnungWidth(int width);

    TPluginPreislisteModel *cdsProdukte = nullptr;
    QTableView *grdProdukte = nullptr;

    std::function<void()> OnChange;
    std::function<void(const TPluginProdukt &product, bool added, bool &accept)> OnFilter;
    std::function<void()> OnDblClick;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int SelectedProduktId() const;
    void FocusChanged();

    std::vector<const TPluginProdukt *> m_products;
    std::vector<TArtikelPtr> m_articles;
    std::vector<TArtikelPtr> m_pageArticles;
    std::unique_ptr<TPluginProduktPreisBerechnung> m_own;
    TPluginProduktPreisBerechnung *m_external = nullptr;
    bool m_filling = false;
};

// Shows the preview picture of a product (<help folder>/images/<preview id or
// article number>.jpg) in a picture control; a missing file clears it.
class TFraPluginPreislistePreviewController
{
public:
    void SetImage(QLabel *image) { m_image = image; }
    void Show(const TPluginProdukt *product);
    QString LastFile() const { return m_lastFile; }

private:
    QPointer<QLabel> m_image;
    QString m_lastFile;
};

} // namespace pelvaro
