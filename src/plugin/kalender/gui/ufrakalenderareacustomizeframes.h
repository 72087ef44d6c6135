#pragma once

// The editing frames of "Kalender Einstellungen": a title (content and font),
// font rows (name, colour, size, bold/italic/underline), the texts and borders
// of one kind of cell, and the preview of the edited area. Each frame edits a
// working copy of the page's calendar area; nothing reaches the page before
// the dialog is closed with one of its apply buttons.

#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"

#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace pelvaro {

class TColorComboBox;
class TFontComboBox;
class TKalenderProjektDefinition;

class TFraKalenderAraCustomizeAbstract : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void UpdateView() {}
    virtual void LoadArea(TKalenderProjektPageLayoutKalenderArea *area) { Area = area; }
    virtual void SaveArea() {}

    TKalenderProjektPageLayoutKalenderArea *Area = nullptr;
    bool Loaded = false;
    // The scales the area is drawn at (print, the preview, the editor's): a
    // size is offered only when its text stands whole at each of them.
    std::vector<int> Scales{1};
};

// One font: the model's size at print scale shows as Size div 5; a size left
// untouched is saved as it was ("62" shows 12 and stays 62), a changed one as
// the value times 5. With a room the size box offers only the sizes at which
// the texts stand whole in their box (in font and style as chosen).
class TFraKalenderAreaCustomizeFont : public QWidget
{
    Q_OBJECT
public:
    // Where the row's texts stand: from the origin in a box of print pixels,
    // whole in its height (and width, across) at every scale.
    struct TRoom
    {
        TKalenderProjektPageLayoutKalenderCellTextOrigin Origin;
        QSize Box;
        QStringList Texts;
        std::vector<int> Scales{1};
        bool Across = false;
    };

    explicit TFraKalenderAreaCustomizeFont(QWidget *parent = nullptr);
    ~TFraKalenderAreaCustomizeFont() override;
    void LoadFont(const QString &caption, TKalenderProjektPageLayoutKalenderFont *font);
    void SetRoom(const TRoom &room);
    void SaveFont();
    void UpdateStyleButtons();
    // The largest size the box offers (the spin box's maximum).
    int LargestOffered() const;

    QLabel *lblCaption = nullptr;
    TFontComboBox *cbxFont = nullptr;
    TColorComboBox *cbxColor = nullptr;
    QSpinBox *edtSize = nullptr;
    QToolButton *btnBold = nullptr;
    QToolButton *btnItalic = nullptr;
    QToolButton *btnUnderline = nullptr;

private:
    void LimitSize();

    TKalenderProjektPageLayoutKalenderFont *m_font = nullptr;
    int m_shownSize = 0;
    unsigned m_styles = 0;
    std::optional<TRoom> m_room;
};

class TFraKalenderAreaCustomizeTitle : public TFraKalenderAraCustomizeAbstract
{
    Q_OBJECT
public:
    explicit TFraKalenderAreaCustomizeTitle(QWidget *parent = nullptr);
    // The area must have a title: "Argument AArea is supposed to be a TitleArea".
    void LoadArea(TKalenderProjektPageLayoutKalenderArea *area) override;
    void SaveArea() override;

    QComboBox *cbxContent = nullptr;
    TFraKalenderAreaCustomizeFont *FraFont = nullptr;

private:
    // The title's texts for the content chosen: each month of the area's year.
    void LimitToArea();
};

// The font rows of one cell text: "Standard", "Feiertag", "Inaktiv", each
// only when the text has that font.
class TFraKalenderAreaCustomizeKalenderCellText : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // room: the cell's box and the texts the item shows in it.
    void LoadCellText(TKalenderProjektPageLayoutKalenderCellText *text,
                      const TFraKalenderAreaCustomizeFont::TRoom &room);
    void SaveCellText();
    bool IsLoaded() const { return !m_rows.isEmpty(); }
    const QList<TFraKalenderAreaCustomizeFont *> &Rows() const { return m_rows; }

private:
    QList<TFraKalenderAreaCustomizeFont *> m_rows;
};

// One border: its kind (fixed), line colour, and for a rectangle the fill
// colour and "Transparent". The fill's opacity is kept unless "Transparent"
// was changed, so a template's translucent fill stays translucent.
class TFraKalenderAreaCustomizeBorderElement : public QWidget
{
    Q_OBJECT
public:
    explicit TFraKalenderAreaCustomizeBorderElement(QWidget *parent = nullptr);
    ~TFraKalenderAreaCustomizeBorderElement() override;
    void LoadBorder(TKalenderProjektPageLayoutKalenderBorder *border);
    void SaveBorder();

    QComboBox *cbxBorderTyp = nullptr;
    TColorComboBox *cbxLine = nullptr;
    QLabel *lblBackground = nullptr;
    TColorComboBox *cbxBackground = nullptr;
    QCheckBox *chkTransparent = nullptr;

private:
    TKalenderProjektPageLayoutKalenderBorder *m_border = nullptr;
    bool m_shownTransparent = false;
};

class TFraKalenderAreaCustomizeBorder : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // One row per visible border, placed by the border's index in the cell.
    void LoadBorders(TKalenderProjektPageLayoutKalenderCell *cell);
    void SaveBorders();
    bool IsLoaded() const { return !Rows.isEmpty(); }

    QList<TFraKalenderAreaCustomizeBorderElement *> Rows;
};

// One kind of cell (day cells or header cells): tabs "Kalendertag",
// "Wochentag", "Feiertagname", "Kalenderwoche", "Rahmen", each visible only
// when it has something to edit.
class TFraKalenderAreaCustomizeKalender : public TFraKalenderAraCustomizeAbstract
{
    Q_OBJECT
public:
    explicit TFraKalenderAreaCustomizeKalender(QWidget *parent = nullptr);
    void LoadCell(TKalenderProjektPageLayoutKalenderArea *area, TKalenderProjektPageLayoutKalenderCell *cell);
    void SaveArea() override;
    // Caption and page of each visible tab, in tab order.
    QList<std::pair<QString, QWidget *>> GetVisibleTabs() const;

    QTabWidget *PageControl = nullptr;
    TFraKalenderAreaCustomizeKalenderCellText *FraDay = nullptr;
    TFraKalenderAreaCustomizeKalenderCellText *FraWeekday = nullptr;
    TFraKalenderAreaCustomizeKalenderCellText *FraHolidayName = nullptr;
    TFraKalenderAreaCustomizeKalenderCellText *FraCalWeek = nullptr;
    TFraKalenderAreaCustomizeBorder *FraBorders = nullptr;
};

// The edited area drawn at the preview divisor on its own colour.
class TFraKalenderAreaCustomizePreview : public QWidget
{
    Q_OBJECT
public:
    explicit TFraKalenderAreaCustomizePreview(QWidget *parent = nullptr);
    void SetPreviewDivisor(int divisor) { m_divisor = std::max(1, divisor); }
    int PreviewDivisor() const { return m_divisor; }
    void ShowPreview(const TKalenderProjektPageLayoutKalenderArea &area, const TKalenderProjektDefinition &definition);
    QImage RenderPreview(const TKalenderProjektPageLayoutKalenderArea &area,
                         const TKalenderProjektDefinition &definition) const;
    void FitImage();

    QScrollArea *ScrollBox = nullptr;
    QLabel *imgPreview = nullptr;

private:
    int m_divisor = 1;
    QImage m_picture;
};

} // namespace pelvaro
