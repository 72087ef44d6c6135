#pragma once

// The visual language of the station's default skin: one palette, one type
// scale, one spacing scale and the touch sizes, per screen resolution. The
// skin generator (tools/skingen) draws the image maps from these tables and
// refuses buttons below the touch size or captions that do not fit; the
// station's own dialogs (message boxes, questions, keyboard, progress) take
// their colours, fonts and button sizes from here, so the skin and the windows
// drawn by code look alike.
//
// Sizes are pixels. The layouts write font sizes in points at 96 dpi
// (px = pt * 4 / 3); `PointsForPixels` converts.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace pelvaro::KioskLook {

// --- palette ------------------------------------------------------------------

enum class TColourRole {
    Background,   // the page behind everything
    Surface,      // panels, lists, dialog bodies
    SurfaceAlt,   // every other row of a list, raised areas on a surface
    Line,         // frames and separators
    Text,         // text on background and surface
    TextMuted,    // hints, secondary lines
    TextOnLight,  // text on light faces (keyboard keys)
    Price,        // prices in lists and totals
    Primary,      // going on: "Weiter", "OK", "Ja", "Übernehmen"
    Neutral,      // going back, secondary actions
    Danger,       // cancelling and deleting: "Abbrechen", "Nein", "Löschen"
    Action,       // choices on a page, "Hilfe"
    Special,      // design products of the plug-ins
    Accent,       // direct print, disc burning
    Focus,        // the highlight rim of a pointed or pressed button
    KeyFace,      // keys of the on-screen keyboard
    Warning,      // text that warns (a voucher that does not apply) on background and surface
    Count
};

struct TPaletteEntry
{
    TColourRole role;
    std::string_view name; // the name map tables use instead of #rrggbb
    std::uint32_t rgb;
};

inline constexpr TPaletteEntry Palette[] = {
    {TColourRole::Background, "background", 0x2e3a46},
    {TColourRole::Surface, "surface", 0x263238},
    {TColourRole::SurfaceAlt, "surfaceAlt", 0x33434f},
    {TColourRole::Line, "line", 0x90a4ae},
    {TColourRole::Text, "text", 0xffffff},
    {TColourRole::TextMuted, "textMuted", 0xb0bec5},
    {TColourRole::TextOnLight, "textOnLight", 0x1c262f},
    {TColourRole::Price, "price", 0xffd54f},
    {TColourRole::Primary, "primary", 0x2f7d32},
    {TColourRole::Neutral, "neutral", 0x546e7a},
    {TColourRole::Danger, "danger", 0xb23a2f},
    {TColourRole::Action, "action", 0x1e5f99},
    {TColourRole::Special, "special", 0x6a1b9a},
    {TColourRole::Accent, "accent", 0xc25400},
    {TColourRole::Focus, "focus", 0xffe678},
    {TColourRole::KeyFace, "keyFace", 0xeceff1},
    {TColourRole::Warning, "warning", 0xff8a80},
};
constexpr bool PaletteInRoleOrder()
{
    if (std::size(Palette) != static_cast<std::size_t>(TColourRole::Count))
        return false;
    for (std::size_t i = 0; i < std::size(Palette); ++i)
        if (Palette[i].role != static_cast<TColourRole>(i))
            return false;
    return true;
}
static_assert(PaletteInRoleOrder(), "one palette row per colour role, in the roles' order");

constexpr std::uint32_t Rgb(TColourRole role)
{
    return Palette[static_cast<int>(role)].rgb;
}

inline QColor Colour(TColourRole role)
{
    return QColor::fromRgb(static_cast<QRgb>(0xff000000u | Rgb(role)));
}

// The colour as layouts write it: "$00BBGGRR" (lowest byte red).
inline QString LayoutColour(TColourRole role)
{
    const std::uint32_t c = Rgb(role);
    const std::uint32_t bgr = ((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff);
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

// Looks a palette name up (exact spelling); false when there is none.
constexpr bool FindColour(std::string_view name, std::uint32_t *rgb)
{
    for (const TPaletteEntry &e : Palette)
        if (e.name == name) {
            if (rgb)
                *rgb = e.rgb;
            return true;
        }
    return false;
}

// --- screens, touch sizes and the type scale -------------------------------------

enum class TTextRole {
    Heading,    // a page's title
    Subheading, // a section's title, a dialog's title
    Body,       // running text, list rows, dialog messages
    Small,      // hints; the smallest text on any screen
    Price,      // prices (bold, in the price colour)
    Button,     // button captions (bold)
    Count
};

// One row per supported screen. The touch sizes keep the physical size of a
// 64 px target on a 21.5" 1920x1080 monitor (about 16 mm) on the monitor size
// usual for each resolution; text keeps at least 18 px everywhere.
struct TScreenLook
{
    int width;
    int height;
    double diagonalInches; // the usual monitor for this resolution
    int minTouch;          // smallest height (and width) of anything pressed
    int minKey;            // smallest key of the on-screen keyboard
    int pageMargin;        // from the screen's edge to the first control
    int gap;               // between neighbouring controls
    int textPx[static_cast<int>(TTextRole::Count)]; // heading, subheading, body, small, price, button
};

// In the order the skin's resolution variants are written: the first row that
// fits the screen is taken, as for a layout's variants.
inline constexpr TScreenLook Screens[] = {
    {1920, 1080, 21.5, 64, 56, 40, 16, {40, 28, 24, 20, 24, 24}},
    {1366, 768, 15.6, 63, 55, 24, 12, {32, 26, 22, 18, 22, 22}},
    {1280, 1024, 17.0, 61, 53, 32, 16, {32, 26, 22, 18, 22, 22}},
    {1024, 768, 15.0, 54, 47, 24, 12, {30, 24, 20, 18, 20, 20}},
};

// The spacing scale every layout uses: multiples of 8 px.
inline constexpr int SpaceXs = 8;
inline constexpr int SpaceS = 16;
inline constexpr int SpaceM = 24;
inline constexpr int SpaceL = 40;

// Smallest text on any screen, and the touch size the skin's buttons are drawn
// at (the largest of the table, so one button image serves every resolution).
inline constexpr int MinTextPx = 18;
inline constexpr int ButtonHeight = 64;
inline constexpr int ButtonRadius = 10;

constexpr const TScreenLook &ForScreen(int width, int height)
{
    for (const TScreenLook &s : Screens)
        if (s.width <= width && s.height <= height)
            return s;
    return Screens[std::size(Screens) - 1];
}

inline const TScreenLook &ForScreen(QSize screen)
{
    return ForScreen(screen.width(), screen.height());
}

constexpr int TextPx(const TScreenLook &screen, TTextRole role)
{
    return screen.textPx[static_cast<int>(role)];
}

// A layout's "size" for a pixel size (rounded up, so the text is never smaller).
constexpr int PointsForPixels(int px)
{
    return (px * 3 + 3) / 4;
}

// The skin's font family (Arial's bundled stand-in) at a role's size.
inline QFont Font(const TScreenLook &screen, TTextRole role)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(TextPx(screen, role));
    f.setBold(role == TTextRole::Heading || role == TTextRole::Subheading || role == TTextRole::Price ||
              role == TTextRole::Button);
    return f;
}

inline QFont Font(QSize screen, TTextRole role)
{
    return Font(ForScreen(screen), role);
}

// Inner padding left and right of a button's caption.
inline constexpr int ButtonPadding = 16;

// The style sheet of lists and tables on a skin page (item views): the surface
// with alternating rows, light text in the body size, no grid lines, a quiet
// header in the small size and scroll bars a finger holds (a target thick, the
// handle a target long; no arrows: a tap on the track pages).
inline QString ListStyleSheet(const TScreenLook &screen)
{
    const auto c = [](TColourRole role) { return Colour(role).name(); };
    return QStringLiteral("QAbstractItemView { background: %1; alternate-background-color: %2; color: %3;"
                          " border: 1px solid %4; border-radius: %5px; gridline-color: %1;"
                          " selection-background-color: %6; selection-color: %3; font-size: %12px; }"
                          "QAbstractItemView::item { padding: 0px %7px; border: none; }"
                          "QHeaderView { font-size: %13px; }"
                          "QHeaderView::section { background: %1; color: %8; border: none;"
                          " border-bottom: 2px solid %4; padding: %9px %7px; font-weight: bold; }"
                          "QScrollBar:vertical { background: %1; width: %10px; margin: 0px; }"
                          "QScrollBar::handle:vertical { background: %4; border-radius: %11px; min-height: %10px;"
                          " margin: 4px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
                          "QScrollBar:horizontal { background: %1; height: %10px; margin: 0px; }"
                          "QScrollBar::handle:horizontal { background: %4; border-radius: %11px; min-width: %10px;"
                          " margin: 4px; }"
                          "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }")
        .arg(c(TColourRole::Surface), c(TColourRole::SurfaceAlt), c(TColourRole::Text), c(TColourRole::Line))
        .arg(ButtonRadius)
        .arg(c(TColourRole::Action))
        .arg(SpaceS)
        .arg(c(TColourRole::TextMuted))
        .arg(SpaceXs)
        .arg(screen.minTouch)
        .arg(screen.minKey / 4)
        .arg(TextPx(screen, TTextRole::Body))
        .arg(TextPx(screen, TTextRole::Small));
}

// The style sheet of a horizontal slider: a knob a finger can take (two thirds
// of a key across, the touch height's reach) on a groove in the line colour.
inline QString SliderStyleSheet(const TScreenLook &screen)
{
    return QStringLiteral("QSlider::groove:horizontal { height: 6px; background: %1; border-radius: 3px; }"
                          "QSlider::handle:horizontal { width: %2px; margin: -%3px 0; border-radius: %4px;"
                          " background: %5; border: 2px solid %1; }")
        .arg(Colour(TColourRole::Line).name())
        .arg(screen.minKey * 2 / 3)
        .arg(screen.minKey / 3 - 3)
        .arg(screen.minKey / 3)
        .arg(Colour(TColourRole::KeyFace).name());
}

// The style sheet of progress bars (status lists, progress dialogs): a track on
// the page's background framed in the line colour, the part done in the primary
// colour, the percentage in bold light text (at least 5:1 on both).
inline QString ProgressStyleSheet(const TScreenLook &screen)
{
    const auto c = [](TColourRole role) { return Colour(role).name(); };
    return QStringLiteral("QProgressBar { min-height: %1px; border: 2px solid %2; border-radius: 6px; background: %3;"
                          " color: %4; font-weight: bold; font-size: %5px; text-align: center; }"
                          "QProgressBar::chunk { background: %6; border-radius: 4px; }")
        .arg(TextPx(screen, TTextRole::Small) + SpaceXs)
        .arg(c(TColourRole::Line), c(TColourRole::Background), c(TColourRole::Text))
        .arg(TextPx(screen, TTextRole::Small))
        .arg(c(TColourRole::Primary));
}

// The style sheet of a skin page for the controls the page makes itself: lists
// and tables as above, edits and choice boxes on the surface with a frame in
// the line colour and body-size text, check boxes with a box a finger hits.
// Only a field that takes typed text wears the focus colour: a choice box that
// was tapped has nothing more to say once its list closed.
// Places and sizes stay with the layout; plain labels keep their own look.
inline QString PageStyleSheet(const TScreenLook &screen)
{
    const auto c = [](TColourRole role) { return Colour(role).name(); };
    return ListStyleSheet(screen) +
           QStringLiteral("QLineEdit, QComboBox, QSpinBox, QPlainTextEdit, QTextEdit { background: %1; color: %2;"
                          " border: 2px solid %3; border-radius: %4px; padding: 0px %5px;"
                          " selection-background-color: %6; font-size: %11px; }"
                          "QLineEdit:focus, QComboBox:editable:focus, QSpinBox:focus { border-color: %7; }"
                          "QComboBox QAbstractItemView { border: 2px solid %3; }"
                          "QComboBox::drop-down { width: %8px; border: none; }"
                          "QCheckBox, QRadioButton { color: %2; background: transparent; font-size: %12px; }"
                          "QCheckBox::indicator, QRadioButton::indicator { width: %9px; height: %9px;"
                          " border: 2px solid %3; border-radius: %4px; background: %1; }"
                          "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %10;"
                          " border-color: %7; }")
               .arg(c(TColourRole::Surface), c(TColourRole::Text), c(TColourRole::Line))
               .arg(ButtonRadius)
               .arg(SpaceXs)
               .arg(c(TColourRole::Action), c(TColourRole::Focus))
               .arg(screen.minKey * 2 / 3) // the arrow's place: the whole box opens on a tap
               .arg(screen.minKey * 2 / 3)
               .arg(c(TColourRole::Primary))
               .arg(TextPx(screen, TTextRole::Body))
               .arg(TextPx(screen, TTextRole::Small));
}

} // namespace pelvaro::KioskLook
