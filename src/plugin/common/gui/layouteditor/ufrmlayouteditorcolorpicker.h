#pragma once

// "Farbe auswählen": a further colour for a colour list, chosen with a finger.
// A grid of swatches (greys, then eight hues from dark to pale) and three
// sliders "Rot", "Grün", "Blau" beside a field that shows the colour; OK takes
// it. Every target is at least the touch size of the screen the dialog shows
// on, which is the size of the window it belongs to (the wizard fills the
// screen), else the screen's.

#include "gui/ukioskdialog.h"

#include <QColor>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace pelvaro {

class TFrmLayoutEditorColorPicker : public TKioskDialog
{
    Q_OBJECT
public:
    static constexpr int Columns = 8;
    static constexpr int Rows = 5;

    TFrmLayoutEditorColorPicker(QWidget *parent, const QColor &start);

    QColor Selected() const { return m_colour; }
    void SetSelected(const QColor &colour);
    // The swatches in grid order (row by row).
    const std::vector<QPushButton *> &Swatches() const { return m_swatches; }
    QSlider *Slider(int channel) const { return m_sliders[channel]; }
    QLabel *Preview() const { return lblPreview; }

    // The colour chosen; an invalid colour when the customer cancelled.
    static QColor Choose(const QColor &start, QWidget *parent);
    // The swatches' colours, row by row.
    static std::vector<QColor> SwatchColours();

private:
    void showColour();

    QColor m_colour;
    int m_touch = 0;
    bool m_updating = false;
    std::vector<QPushButton *> m_swatches;
    QSlider *m_sliders[3] = {};
    QLabel *m_values[3] = {};
    QLabel *lblPreview = nullptr;
};

} // namespace pelvaro
