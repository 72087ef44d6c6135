#pragma once

// The option grid: one row per option of an article (paper, border, correction,
// ...) with a box of that option's values.

#include "business/catalogue/uartikelkatalog.h"

#include <QStringList>
#include <QWidget>

class QTableWidget;

namespace pelvaro {

class TFraArtikelAuspraegungAuswahl : public QWidget
{
    Q_OBJECT
public:
    explicit TFraArtikelAuspraegungAuswahl(QWidget *parent = nullptr);

    // One row per option; codes: blank-separated value keys, empty for the
    // options' defaults.
    void Load(TArtikelPtr artikel, const QString &codes = QString());
    void Clear();
    bool HasArtikel() const { return m_artikel && !m_artikel->IsEmpty(); }
    // The first row without value gets the focus and the warning (the alert text
    // "alert<type>" of the skin, else "Bitte wählen Sie eine Option."); silent abort.
    void ValidateSelection();
    // The chosen values' keys in row order, joined by blanks.
    QString GetCodes();

    // The value text of a row ("" when none is chosen) and choosing one.
    QString RowValue(int row) const;
    void SetRowValue(int row, const QString &text);
    int RowCount() const;

    // name=value lines from the page's skin.
    QStringList AlertTexts;
    QTableWidget *grdOptionen = nullptr;

private:
    TArtikelPtr m_artikel;
    QStringList m_codes;
};

} // namespace pelvaro
