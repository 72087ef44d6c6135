/*
 * Picks an opaque RGB colour by touch, from a fixed palette of swatches or by mixing three
 * channels. Swatch taps, slider moves and the start colour all go through SetSelected, which
 * stores the colour and calls showColour to bring sliders, numbers, preview and swatch frames into
 * line with it. m_updating breaks the loop that the sliders' own signals would otherwise close.
 * Choose wraps the whole dialog in one call. The palette's order is shared: SwatchColours gives
 * it, and m_swatches has to follow it index by index.
 */
#include "ufrmlayouteditorcolorpicker.h"

#include "plugin/common/gui/layouteditor/uformshortcuthelper.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

namespace pelvaro {

namespace layouteditorcolorpicker_detail {

using KioskLook::TColourRole;
using KioskLook::TTextRole;

// The window the picker belongs to fills the screen on the station: its size
// chooses the look; without one, the screen's.
const KioskLook::TScreenLook &LookFor(const QWidget *parent)
{
    if (const QWidget *window = parent ? parent->window() : nullptr)
        return KioskLook::ForScreen(window->size());
    // 1920 x 1080 is assumed when there is no parent window and Qt reports no primary screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return KioskLook::ForScreen(screen ? screen->geometry().size() : QSize(1920, 1080));
}

// Equal minimum and maximum sizes pin the button's content to a square. The border is drawn around
// it, so with size 60 the target is no smaller than 60 pixels, framed by 2 pixels or, when chosen,
// by 5.
QString SwatchStyle(const QColor &colour, int size, bool chosen)
{
    return QStringLiteral("QPushButton { background: %1; min-width: %2px; max-width: %2px; min-height: %2px;"
                          " max-height: %2px; padding: 0; border-radius: 6px; border: %3px solid %4; }")
        .arg(colour.name())
        .arg(size)
        .arg(chosen ? 5 : 2)
        .arg(KioskLook::Colour(chosen ? TColourRole::Focus : TColourRole::Line).name());
}

} // namespace layouteditorcolorpicker_detail

namespace lecp = layouteditorcolorpicker_detail;

// Gives Columns * Rows = 40 entries: 8 greys in steps of 255 / 7 (0, 36, 72, 109 and so on to
// 255), then the 8 hues once for each lightness. Index 19 = 8 + 8 + 3 is hue 120 at lightness 128.
std::vector<QColor> TFrmLayoutEditorColorPicker::SwatchColours()
{
    std::vector<QColor> out;
    // Greys from black to white.
    for (int i = 0; i < Columns; ++i)
        out.push_back(QColor::fromRgb(255 * i / (Columns - 1), 255 * i / (Columns - 1), 255 * i / (Columns - 1)));
    // Red, orange, yellow, green, cyan, blue, violet, magenta: dark, full, light, pale.
    const int hues[Columns] = {0, 30, 55, 120, 180, 220, 270, 310};
    // One row goes to the greys, hence Rows - 1. Raising Rows or Columns without adding values
    // here would fill the arrays up with zeros, and a lightness of 0 is black.
    const int lightness[Rows - 1] = {64, 128, 176, 220};
    for (int l : lightness)
        for (int h : hues)
            out.push_back(QColor::fromHsl(h, 255, l));
    return out;
}

TFrmLayoutEditorColorPicker::TFrmLayoutEditorColorPicker(QWidget *parent, const QColor &start)
    : TKioskDialog(parent, QStringLiteral("Farbe auswählen"))
{
    setObjectName(QStringLiteral("FrmLayoutEditorColorPicker"));
    new TFormShortcutHelper(this); // Alt alone does nothing here
    const KioskLook::TScreenLook &look = lecp::LookFor(parent);
    setStyleSheet(StyleSheet(look));
    const int touch = look.minTouch;
    // Kept because showColour builds swatch styles again later.
    m_touch = touch;

    auto *row = new QHBoxLayout;
    row->setSpacing(KioskLook::SpaceM);
    // The swatches sit on a panel of their own: the dialog's buttons are
    // evened out among themselves only.
    auto *palette = new QWidget(this);
    palette->setObjectName(QStringLiteral("pnlSwatches"));
    auto *grid = new QGridLayout(palette);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(KioskLook::SpaceXs);
    const std::vector<QColor> colours = SwatchColours();
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
        auto *swatch = new QPushButton(palette);
        swatch->setObjectName(QStringLiteral("btnSwatch%1").arg(i));
        swatch->setFocusPolicy(Qt::NoFocus);
        swatch->setAccessibleName(colours[static_cast<std::size_t>(i)].name());
        swatch->setStyleSheet(lecp::SwatchStyle(colours[static_cast<std::size_t>(i)], touch, false));
        // A copy for the lambda: the vector is gone when the constructor ends.
        const QColor colour = colours[static_cast<std::size_t>(i)];
        connect(swatch, &QPushButton::clicked, this, [this, colour] { SetSelected(colour); });
        grid->addWidget(swatch, i / Columns, i % Columns);
        m_swatches.push_back(swatch);
    }
    row->addWidget(palette, 0, Qt::AlignTop);

    auto *mixer = new QVBoxLayout;
    mixer->setSpacing(KioskLook::SpaceS);
    lblPreview = new QLabel(this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setMinimumSize(3 * touch, touch);
    mixer->addWidget(lblPreview);
    const QString names[3] = {QStringLiteral("Rot"), QStringLiteral("Grün"), QStringLiteral("Blau")};
    const char *const objects[3] = {"sldRed", "sldGreen", "sldBlue"};
    // A handle a finger can hold and a groove it can hit.
    const QString sliderStyle =
        QStringLiteral("QSlider { min-height: %1px; }"
                       "QSlider::groove:horizontal { height: %2px; background: %3; border-radius: %4px; }"
                       "QSlider::handle:horizontal { width: %1px; height: %1px; margin: -%5px 0; background: %6;"
                       " border: 3px solid %7; border-radius: %8px; }")
            .arg(touch)
            .arg(touch / 3)
            .arg(KioskLook::Colour(KioskLook::TColourRole::SurfaceAlt).name())
            .arg(touch / 6)
            .arg(touch / 3)
            .arg(KioskLook::Colour(KioskLook::TColourRole::KeyFace).name())
            .arg(KioskLook::Colour(KioskLook::TColourRole::Line).name())
            .arg(touch / 2);
    for (int c = 0; c < 3; ++c) {
        auto *line = new QHBoxLayout;
        auto *caption = new QLabel(names[c], this);
        caption->setMinimumWidth(3 * KioskLook::TextPx(look, KioskLook::TTextRole::Body));
        m_sliders[c] = new QSlider(Qt::Horizontal, this);
        m_sliders[c]->setObjectName(QLatin1String(objects[c]));
        m_sliders[c]->setRange(0, 255);
        m_sliders[c]->setPageStep(16);
        m_sliders[c]->setMinimumWidth(4 * touch);
        // With a touch size of 60 the groove is 20 high, and the handle's margin of -20 above and
        // below lets it grow to 60, past the groove that would otherwise limit it.
        m_sliders[c]->setStyleSheet(sliderStyle);
        m_values[c] = new QLabel(this);
        m_values[c]->setMinimumWidth(2 * KioskLook::TextPx(look, KioskLook::TTextRole::Body));
        m_values[c]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(caption);
        line->addWidget(m_sliders[c], 1);
        line->addWidget(m_values[c]);
        mixer->addLayout(line);
        // Moves by hand set the colour from all three sliders; moves made by showColour are passed
        // over. Without that, going from black to 200, 100, 50 would store 200, 0, 0 as soon as
        // the first slider is set.
        connect(m_sliders[c], &QSlider::valueChanged, this, [this] {
            if (m_updating)
                return;
            SetSelected(QColor::fromRgb(m_sliders[0]->value(), m_sliders[1]->value(), m_sliders[2]->value()));
        });
    }
    mixer->addStretch();
    row->addLayout(mixer, 1);
    Body()->addLayout(row);

    QPushButton *ok = AddButton(QStringLiteral("OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOk"));
    QPushButton *cancel =
        AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    EvenButtonWidths();
    // Comes last because showColour writes to the sliders, labels and swatches made above; an
    // invalid start becomes black.
    SetSelected(start.isValid() ? start : QColor(Qt::black));
}

// Rebuilding the colour from its three channels drops alpha and any other colour model, so
// Selected() gives opaque RGB.
void TFrmLayoutEditorColorPicker::SetSelected(const QColor &colour)
{
    m_colour = QColor::fromRgb(colour.red(), colour.green(), colour.blue());
    showColour();
}

void TFrmLayoutEditorColorPicker::showColour()
{
    m_updating = true;
    const int channels[3] = {m_colour.red(), m_colour.green(), m_colour.blue()};
    for (int c = 0; c < 3; ++c) {
        m_sliders[c]->setValue(channels[c]);
        m_values[c]->setText(QString::number(channels[c]));
    }
    m_updating = false;
    lblPreview->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 2px solid %2; border-radius: 6px; }")
                                  .arg(m_colour.name(), KioskLook::Colour(KioskLook::TColourRole::Line).name()));
    const std::vector<QColor> colours = SwatchColours();
    for (std::size_t i = 0; i < m_swatches.size(); ++i) {
        // rgb() is compared because QColor's == also tells colour models apart, and most swatches
        // are made as HSL.
        const bool chosen = colours[i].rgb() == m_colour.rgb();
        // Only a swatch whose state changed gets a new style sheet. The property is unset at first
        // and reads as false, which matches the frame the constructor gave.
        if (m_swatches[i]->property("chosen").toBool() != chosen) {
            m_swatches[i]->setProperty("chosen", chosen);
            m_swatches[i]->setStyleSheet(lecp::SwatchStyle(colours[i], m_touch, chosen));
        }
    }
}

// Black is a valid result, so callers tell a cancelled dialog apart with isValid().
QColor TFrmLayoutEditorColorPicker::Choose(const QColor &start, QWidget *parent)
{
    TFrmLayoutEditorColorPicker picker(parent, start);
    if (picker.exec() != QDialog::Accepted)
        return QColor();
    return picker.Selected();
}

} // namespace pelvaro
