#pragma once

// Generator of the default skin. Each table file "<map>.txt" describes one
// image map "<map>.png"; every line is one item, fields separated by "|":
//
//   button | <id> | <width> | <height> | <face colour> | <caption>
//       four images in a row: the face, the highlight overlay, the disabled
//       overlay and the checked face; at least the look's touch height and
//       wide enough for its caption in the look's button font
//   plate  | <id> | <width> | <height> | <colour> | <caption>
//       a caption plate (a section's title, never pressed): one image
//   frame  | <id> | <part size> | <fill colour> | <line colour>
//       the eight border parts of a style panel, each part size square
//   icon   | <id> | <width> | <height> | <colour> | <symbol text>
//   picture | <id> | <width> | <height> | <colour> | <symbol>
//       a round symbol of its own, written as the file "<id>.gif" beside the
//       maps (for screens that load a named picture, not a map part); the
//       symbol "download", "update" or "check" is drawn as a shape, any other
//       text as its letters
//
// Colours are names of the look's palette (src/gui/skin/ukiosklook.h:
// "primary", "danger", "surface", ...); fonts and sizes come from its type
// scale, so every map is drawn in one visual language.
//
// Layout templates name items instead of offsets: $(id) is the image map path
// of the face ("@map[x,y]"), $(id.highlighted), $(id.disabled), $(id.checked),
// $(id.topLeft) ... $(id.bottomRight) those of the other parts, and
// $(id.width), $(id.height) the item's size. An unknown name stops the build.
// $(margin) in a <position> is the page margin of each screen row (KioskLook),
// $(margin+N) that plus N px: a position without "resolution" is written once
// per row with its margin.

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace skingen {

struct Item
{
    QString kind; // button, plate, frame, icon, picture
    QString id;
    QString map;
    int width = 0;
    int height = 0;
    QString colour;
    QString colour2;
    QString caption;
    QString source; // file:line for messages
};

struct Part
{
    QString map;
    QString kind; // the item's kind
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Generator
{
public:
    // Reads one table; raises std::runtime_error with file and line on errors.
    void ReadTable(const QString &path);
    // Lays out every map and draws it.
    void Draw();
    const QMap<QString, QImage> &Maps() const { return m_images; }
    // The pictures of "picture" lines by id.
    const QMap<QString, QImage> &Pictures() const { return m_pictures; }
    // Token name ("btnWeiter", "btnWeiter.highlighted", ...) to its part.
    const QMap<QString, Part> &Parts() const { return m_parts; }
    // Replaces the tokens of a layout template; raises on unknown names.
    QString Expand(const QString &text, const QString &source) const;
    // One line per part: name map x y width height kind.
    QString Listing() const;
    // Reads tables from one folder and templates from another and writes maps,
    // layouts and the listing into the output folder (only files that changed).
    static void Run(const QString &tables, const QString &layouts, const QString &out, const QString &fonts);

private:
    std::vector<Item> m_items;
    QMap<QString, QImage> m_images;
    QMap<QString, QImage> m_pictures;
    QMap<QString, Part> m_parts;
};

} // namespace skingen
