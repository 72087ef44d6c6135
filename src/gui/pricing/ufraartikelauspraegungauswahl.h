#pragma once

// The option grid: one entry per option of an article (paper, border, correction,
// ...), its title beside a box of that option's values.
//
// The entries are arranged for the room the page gives: side by side on one line
// when they fit its width, else one under the other, as many to a line as fit;
// what does not fit the height scrolls by dragging; where not even one title
// fits beside its box, the boxes show alone. A box is never narrower than its
// longest value and never lower than a finger's target, so no title or value is
// cut.

#include "business/catalogue/uartikelkatalog.h"

#include <QStringList>
#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;

namespace pelvaro {

class TFraArtikelAuspraegungAuswahl : public QWidget
{
    Q_OBJECT
public:
    explicit TFraArtikelAuspraegungAuswahl(QWidget *parent = nullptr);
    ~TFraArtikelAuspraegungAuswahl() override;

    // One entry per option; codes: blank-separated value keys, empty for the
    // options' defaults.
    void Load(TArtikelPtr artikel, const QString &codes = QString());
    void Clear();
    bool HasArtikel() const { return m_artikel && !m_artikel->IsEmpty(); }
    // The first entry without value gets the focus and the warning (the alert text
    // "alert<type>" of the skin, else "Bitte wählen Sie eine Option."); silent abort.
    void ValidateSelection();
    // The chosen values' keys in entry order, joined by blanks.
    QString GetCodes();

    // The value text of an entry ("" when none is chosen) and choosing one.
    QString RowValue(int row) const;
    void SetRowValue(int row, const QString &text);
    int RowCount() const { return int(m_rows.size()); }
    // The entry that got the focus last (a failed validation focuses it); -1 none.
    int CurrentRow() const { return m_currentRow; }
    QLabel *TitleLabel(int row) const;
    QComboBox *ValueBox(int row) const;
    // The entries per line of the current arrangement.
    int EntriesPerLine() const { return m_perLine; }
    // Too narrow for a title beside its box: the boxes show alone.
    bool IsCompact() const { return m_compact; }

    // name=value lines from the page's skin.
    QStringList AlertTexts;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TRow
    {
        QString type;
        QLabel *title = nullptr;
        QComboBox *box = nullptr;
    };
    void Arrange();
    int RowHeight() const;

    TArtikelPtr m_artikel;
    QStringList m_codes;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    std::vector<TRow> m_rows;
    int m_currentRow = -1;
    int m_perLine = 0;
    bool m_arranging = false;
    bool m_compact = false;
    bool m_arrangeQueued = false;
};

} // namespace pelvaro
