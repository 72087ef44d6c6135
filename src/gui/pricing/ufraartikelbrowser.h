#pragma once

// The article box: a drop-down of the articles that suit the order, grouped by
// article group under bold headings, with name and price. A read-only mode
// shows the chosen article's name instead of the box.

#include "business/catalogue/uartikelkatalog.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QStandardItemModel;

namespace pelvaro {

class TAuftrag;

// One row of the box's table, in display order.
struct TArtikelBrowserZeile
{
    QString Gruppe;   // ARTIKELGRP
    int Idx = 0;      // ARTIKELIDX: 0 for the heading, else the master position from 1
    QString Bezeichnung;
    double Preis = 0;
    QString ArtikelNr; // "ARTGRP" + group id on a heading
    bool IsHeading() const { return Idx == 0; }
};

class TFraArtikelBrowser : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGruppeFarbe = 2280703; // colour value 0x00BBGGRR of the headings

    explicit TFraArtikelBrowser(QWidget *parent = nullptr);
    ~TFraArtikelBrowser() override;

    // Fills the box with the active, non-system articles that fit the order's
    // product line and whose group the filter allows (empty: every group).
    void LoadArtikel(const TAuftrag *order, const QStringList &gruppenFilter = QStringList());
    // The chosen article, held with its catalogue; the empty article when none.
    TArtikelPtr GetArtikel() const;
    bool HasArtikel() const;
    QString Value() const;
    bool SelectArtikel(const QString &number);
    void SelectDefault();
    bool IsGroupAllowed(const QString &groupId) const;
    // A warning with the box focused and a silent abort when no article is chosen.
    void ValidateArtikel(const QString &message);
    void Clear();
    void SetEnabled(bool enabled);
    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    const std::vector<TArtikelBrowserZeile> &Zeilen() const { return m_zeilen; }

    std::function<void(TFraArtikelBrowser *sender)> OnArtikelChanged;

    QComboBox *cbxArtikel = nullptr;
    QLineEdit *edtArtikel = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void IndexChanged(int index);
    void SizeListColumns();

    const TAuftrag *m_order = nullptr;
    QStringList m_filter;
    TArtikelKatalogPtr m_katalog; // the rows' catalogue stays alive while they show
    std::vector<TArtikelBrowserZeile> m_zeilen;
    QStandardItemModel *m_model = nullptr;
    bool m_readOnly = false;
    bool m_changing = false;
};

} // namespace pelvaro
