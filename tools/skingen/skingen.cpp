/*
 * Turns text tables of items into PNG maps, single GIF pictures, layouts with their placeholders
 * filled in, and a listing of every map part. Run drives it: ReadTable collects checked items from
 * all tables in m_items, then Draw gives each its place in m_parts and paints m_images and
 * m_pictures. Expand and Listing only read m_parts, so they are of use only after Draw. Bad input
 * stops the run through Fail, and table errors name the file and line.
 */
#include "skingen.h"

#include "gui/skin/ukiosklook.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <Magick++.h>

#include <stdexcept>

namespace skingen {

namespace {

// Being noreturn, it lets functions with a result, such as Gif, end in a failure without a return
// statement.
[[noreturn]] void Fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Spaces around the number are allowed, so " 48 " gives 48; "0", "-3", "4.5" and an empty field
// all fail.
int ToInt(const QString &text, const QString &where)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v <= 0)
        Fail(QStringLiteral("%1: '%2' is not a positive whole number").arg(where, text));
    return v;
}

// Colours come from the look's palette by name, so no screen invents its own.
QColor ToColour(const QString &text, const QString &where)
{
    std::uint32_t rgb = 0;
    const QByteArray name = text.trimmed().toUtf8();
    if (!pelvaro::KioskLook::FindColour(std::string_view(name.constData(), static_cast<std::size_t>(name.size())), &rgb)) {
        // The message lists every palette name, so a misspelt colour can be corrected from the
        // message alone.
        QStringList names;
        for (const auto &e : pelvaro::KioskLook::Palette)
            names << QString::fromLatin1(e.name.data(), static_cast<qsizetype>(e.name.size()));
        Fail(QStringLiteral("%1: '%2' is not a colour of the palette (%3)").arg(where, text, names.join(QStringLiteral(", "))));
    }
    return QColor::fromRgb(static_cast<QRgb>(0xff000000u | rgb));
}

// Captions are measured and drawn with the fonts of this one row of the screen table, whatever
// screen a layout is for.
const pelvaro::KioskLook::TScreenLook &DesignScreen()
{
    return pelvaro::KioskLook::Screens[0];
}

// The order must match the cells in DrawFrame: Draw registers part s at x = s * width, and
// DrawFrame paints its cell number s there.
const QStringList kFrameParts{QStringLiteral("topLeft"),    QStringLiteral("top"),    QStringLiteral("topRight"),
                              QStringLiteral("left"),       QStringLiteral("right"),  QStringLiteral("bottomLeft"),
                              QStringLiteral("bottom"),     QStringLiteral("bottomRight")};

// The order is that of the four cells DrawButton paints from left to right. The empty name stands
// for the normal face, which Draw registers under the bare id.
const QStringList kButtonStates{QString(), QStringLiteral("highlighted"), QStringLiteral("disabled"),
                                QStringLiteral("checked")};

QPainterPath Rounded(const QRectF &r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

QFont CaptionFont()
{
    return pelvaro::KioskLook::Font(DesignScreen(), pelvaro::KioskLook::TTextRole::Button);
}

// Caption plates carry a section's title: the subheading size, never larger
// than the plate allows.
QFont PlateFont(int height)
{
    QFont f = pelvaro::KioskLook::Font(DesignScreen(), pelvaro::KioskLook::TTextRole::Subheading);
    // A plate 30 px high caps the font at 30 * 4 / 5 = 24 px; a smaller subheading size stays as
    // it is.
    f.setPixelSize(std::min(f.pixelSize(), height * 4 / 5));
    return f;
}

// Raises when a caption is wider or taller than the room its item leaves it.
void CheckCaptionFits(const Item &item, const QFont &font, int padding)
{
    // The font must be the one the item is later drawn with, or the check means nothing. Padding
    // counts on both sides but not in height: an item 200 px wide with 10 px padding leaves 180 px
    // for the caption.
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(item.caption);
    if (width > item.width - 2 * padding || fm.height() > item.height)
        Fail(QStringLiteral("%1: caption '%2' needs %3 x %4 px in %5 (%6 x %7 with %8 px padding)")
                 .arg(item.source, item.caption)
                 .arg(width + 2 * padding)
                 .arg(fm.height())
                 .arg(item.id)
                 .arg(item.width)
                 .arg(item.height)
                 .arg(padding));
}

// Paints four cells of item.width side by side, starting at x, in the order of kButtonStates.
// Cells two and three are translucent veils without a caption, meant to lie over the face; cells
// one and four are complete faces with the caption.
void DrawButton(QPainter &p, const Item &item, int x, int y)
{
    const QColor face = ToColour(item.colour, item.source);
    // A low button gets a smaller radius: 40 px of height allows at most 10 px.
    const double radius = std::min(item.height / 4.0, double(pelvaro::KioskLook::ButtonRadius));
    // The half pixel inset puts the centre of the 1 px outline at 0.5, so it fills exactly the
    // outermost pixel and stays inside its cell.
    const QRectF body(0.5, 0.5, item.width - 1.0, item.height - 1.0);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // 1. the face
    p.save();
    p.translate(x, y);
    QLinearGradient g(0, 0, 0, item.height);
    g.setColorAt(0, face.lighter(130));
    g.setColorAt(1, face.darker(115));
    p.fillPath(Rounded(body, radius), g);
    p.setPen(QPen(face.darker(150), 1));
    p.drawPath(Rounded(body, radius));
    p.setFont(CaptionFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, item.width, item.height), Qt::AlignCenter | Qt::TextSingleLine, item.caption);
    p.restore();
    // 2. the highlight overlay: a light veil and a bright rim
    p.save();
    p.translate(x + item.width, y);
    p.fillPath(Rounded(body, radius), QColor(255, 255, 255, 70));
    QColor rim = ToColour(QStringLiteral("focus"), item.source);
    rim.setAlpha(230);
    p.setPen(QPen(rim, 3));
    // With the inset the rim's centre lies 2 px from the cell's edge. Its 3 px then reach from 0.5
    // to 3.5, so nothing spills into the neighbouring cell.
    p.drawPath(Rounded(body.adjusted(1.5, 1.5, -1.5, -1.5), radius));
    p.restore();
    // 3. the disabled overlay: a grey veil
    p.save();
    p.translate(x + 2 * item.width, y);
    p.fillPath(Rounded(body, radius), QColor(128, 128, 128, 150));
    p.restore();
    // 4. the checked face: pressed in
    p.save();
    p.translate(x + 3 * item.width, y);
    QLinearGradient c(0, 0, 0, item.height);
    // The dark end is on top here, the reverse of the normal face, and the caption below moves by
    // one pixel right and down; together they make the button look pressed.
    c.setColorAt(0, face.darker(140));
    c.setColorAt(1, face.darker(110));
    p.fillPath(Rounded(body, radius), c);
    p.setPen(QPen(face.darker(200), 2));
    p.drawPath(Rounded(body.adjusted(1, 1, -1, -1), radius));
    p.setFont(CaptionFont());
    p.setPen(ToColour(QStringLiteral("focus"), item.source));
    p.drawText(QRectF(1, 1, item.width, item.height), Qt::AlignCenter | Qt::TextSingleLine, item.caption);
    p.restore();
}

void DrawFrame(QPainter &p, const Item &item, int x, int y)
{
    // Frame parts are square: ReadTable sets width and height from the same field.
    const int s = item.width;
    const QColor fill = ToColour(item.colour, item.source);
    const QColor line = ToColour(item.colour2, item.source);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Draw a whole rounded box of 3 x 3 parts and cut it into the eight parts.
    QImage box(3 * s, 3 * s, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. What lies outside the rounded corners has to stay
    // transparent.
    box.fill(Qt::transparent);
    {
        QPainter b(&box);
        b.setRenderHint(QPainter::Antialiasing, true);
        const QRectF r(1, 1, 3 * s - 2, 3 * s - 2);
        // The curve must end inside the corner parts so that the edge parts are straight. With s =
        // 20 the box is 60 px wide and the radius 16; the curve starts at 1 and ends at 17, before
        // the corner part ends at 20.
        b.fillPath(Rounded(r, s * 0.8), fill);
        b.setPen(QPen(line, 2));
        b.drawPath(Rounded(r, s * 0.8));
    }
    // Column and row of each part in the 3 x 3 box, in the order of kFrameParts. The middle cell
    // {1, 1} is left out, as a frame has only corners and edges.
    const QPoint cells[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (int i = 0; i < 8; ++i)
        p.drawImage(QPoint(x + i * s, y), box, QRect(cells[i].x() * s, cells[i].y() * s, s, s));
}

void DrawIcon(QPainter &p, const Item &item, int x, int y)
{
    const QColor c = ToColour(item.colour, item.source);
    p.save();
    p.translate(x, y);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r(1, 1, item.width - 2, item.height - 2);
    p.setBrush(c);
    p.setPen(QPen(c.darker(150), 1));
    p.drawEllipse(r);
    QFont f = CaptionFont();
    // A pixel size must be above zero, but a height of 1 would give 1 * 3 / 5 = 0. An icon 30 px
    // high gets 18 px.
    f.setPixelSize(std::max(1, item.height * 3 / 5));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, item.width, item.height), Qt::AlignCenter, item.caption);
    p.restore();
}

// A picture of its own: a round symbol on a transparent square, the symbol
// drawn as a shape in white.
QImage DrawPicture(const Item &item)
{
    QImage img(item.width, item.height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QColor c = ToColour(item.colour, item.source);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r(1, 1, item.width - 2, item.height - 2);
    p.setBrush(c);
    p.setPen(QPen(c.darker(150), 1.5));
    p.drawEllipse(r);
    const double w = item.width;
    const double h = item.height;
    // The stroke grows with the picture: 90 px of width gives 10 px, and below 18 px it stays at
    // 2. The shapes below use fractions of width and height for the same reason.
    QPen pen(Qt::white, std::max(2.0, w / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // For pictures the caption field selects a shape by name; any other caption is drawn as text
    // in the last branch.
    if (item.caption == QLatin1String("download")) {
        // an arrow pointing down onto a line
        p.drawLine(QPointF(w / 2, h * 0.22), QPointF(w / 2, h * 0.62));
        p.drawPolyline(QPolygonF{QPointF(w * 0.32, h * 0.46), QPointF(w / 2, h * 0.64), QPointF(w * 0.68, h * 0.46)});
        p.drawLine(QPointF(w * 0.30, h * 0.76), QPointF(w * 0.70, h * 0.76));
    } else if (item.caption == QLatin1String("update")) {
        // a circular arrow
        const QRectF ring(w * 0.27, h * 0.27, w * 0.46, h * 0.46);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // runs from 60 to 340 degrees and leaves a gap of 80 for the arrow head.
        p.drawArc(ring, 60 * 16, 280 * 16);
        // This is the arc's start at 60 degrees: cos 60 = 0.5 of the radius to the right, and (1 -
        // sin 60) / 2 = 0.067 of the height below the top. A change of the start angle has to
        // change both numbers.
        const QPointF tip(ring.center().x() + ring.width() / 2 * 0.5, ring.top() + ring.height() * 0.067);
        // Without this the wide round pen would also outline the arrow head and make it thicker.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF{tip + QPointF(-w * 0.02, -h * 0.12), tip + QPointF(w * 0.14, h * 0.01),
                                tip + QPointF(-w * 0.04, h * 0.11)});
    } else if (item.caption == QLatin1String("check")) {
        p.drawPolyline(QPolygonF{QPointF(w * 0.28, h * 0.52), QPointF(w * 0.44, h * 0.68), QPointF(w * 0.72, h * 0.34)});
    } else {
        QFont f = CaptionFont();
        f.setPixelSize(std::max(1, item.height * 3 / 5));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, item.caption);
    }
    return img;
}

// A caption plate: a section's title on a flat strip with a line below; not
// pressed, so not bound to the touch size.
void DrawPlate(QPainter &p, const Item &item, int x, int y)
{
    const QColor face = ToColour(item.colour, item.source);
    p.save();
    p.translate(x, y);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(QRect(0, 0, item.width, item.height), face);
    p.fillRect(QRect(0, item.height - 2, item.width, 2), ToColour(QStringLiteral("line"), item.source));
    p.setFont(PlateFont(item.height));
    p.setPen(ToColour(QStringLiteral("text"), item.source));
    // The caption starts SpaceXs from the left and is centred in the height above the 2 px line.
    p.drawText(QRectF(pelvaro::KioskLook::SpaceXs, 0, item.width - pelvaro::KioskLook::SpaceXs, item.height - 2),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.caption);
    p.restore();
}

} // namespace

// Appends the items of one table to m_items, checking each line completely before it is added. As
// m_items keeps the items of earlier tables, ids are compared across all of them.
void Generator::ReadTable(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        Fail(QStringLiteral("%1: cannot be read").arg(path));
    // The table's file name gives the map its name: "main.txt" leads to "main.png" and to
    // references such as "@main[0,48]".
    const QString map = QFileInfo(path).completeBaseName();
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        const QString trimmed = line.trimmed();
        // Only a line that begins with '#' is a comment; further on in a line the character
        // belongs to its field.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const QString where = QStringLiteral("%1:%2").arg(QFileInfo(path).fileName()).arg(lineNo);
        QStringList fields = trimmed.split(u'|');
        for (QString &s : fields)
            s = s.trimmed();
        Item item;
        // value() gives an empty string for a missing field, so a short line ends in one of the
        // messages below instead of an access out of range.
        item.kind = fields.value(0);
        item.id = fields.value(1);
        item.map = map;
        item.source = where;
        static const QRegularExpression fileName(QStringLiteral("^[A-Za-z0-9_-]+$"));
        // A dot separates the id from a state, a part or ".width", and ")" ends a placeholder, so
        // neither may occur in an id. A picture's id also becomes its file name and is held to
        // stricter characters.
        if (item.id.isEmpty() || item.id.contains(u'.') || item.id.contains(u')')
            || (item.kind == QLatin1String("picture") && !fileName.match(item.id).hasMatch()))
            Fail(QStringLiteral("%1: '%2' is not a valid id").arg(where, item.id));
        for (const Item &other : m_items)
            if (other.id.compare(item.id, Qt::CaseInsensitive) == 0)
                Fail(QStringLiteral("%1: id %2 is already used in %3").arg(where, item.id, other.source));
        if (item.kind == QLatin1String("button") || item.kind == QLatin1String("icon") ||
            item.kind == QLatin1String("plate") || item.kind == QLatin1String("picture")) {
            // The count is exact, so a caption cannot contain '|'. An empty caption still needs
            // its separator, since split() keeps empty fields.
            if (fields.size() != 6)
                Fail(QStringLiteral("%1: a %2 line has 6 fields").arg(where, item.kind));
            item.width = ToInt(fields[2], where);
            item.height = ToInt(fields[3], where);
            item.colour = fields[4];
            item.caption = fields[5];
        } else if (item.kind == QLatin1String("frame")) {
            if (fields.size() != 5)
                Fail(QStringLiteral("%1: a frame line has 5 fields").arg(where));
            item.width = item.height = ToInt(fields[2], where);
            item.colour = fields[3];
            item.colour2 = fields[4];
        } else {
            Fail(QStringLiteral("%1: unknown kind '%2' (button, plate, frame, icon or picture)").arg(where, item.kind));
        }
        if (item.kind == QLatin1String("button") && item.height < pelvaro::KioskLook::ButtonHeight)
            Fail(QStringLiteral("%1: button %2 is %3 px high; anything pressed is at least %4 px")
                     .arg(where, item.id)
                     .arg(item.height)
                     .arg(pelvaro::KioskLook::ButtonHeight));
        // Icons and pictures are not measured. The checks run while reading, so a caption that
        // does not fit stops the run before any file is written.
        if (item.kind == QLatin1String("button"))
            CheckCaptionFits(item, CaptionFont(), pelvaro::KioskLook::ButtonPadding);
        else if (item.kind == QLatin1String("plate"))
            CheckCaptionFits(item, PlateFont(item.height), pelvaro::KioskLook::SpaceXs);
        // Called only for its check; the result is dropped. A wrong colour name is thus reported
        // before drawing starts.
        ToColour(item.colour, where);
        if (!item.colour2.isEmpty())
            ToColour(item.colour2, where);
        m_items.push_back(item);
    }
}

// Works in two passes, because a map's size is known only once all its rows are placed: the first
// fills m_parts and the sizes, the second paints into images of those sizes.
void Generator::Draw()
{
    // One row per item, in table order: maps stay stable when a table grows.
    QMap<QString, QSize> sizes;
    // The next free y of each map. Rows 48 and 30 px high start at 0 and 48, and the map becomes
    // 78 px high.
    QMap<QString, int> rowY;
    for (const Item &item : m_items) {
        if (item.kind == QLatin1String("picture")) {
            // Pictures get no entry in m_parts, so they take no room in a map, and neither the
            // listing nor Expand knows them.
            m_pictures.insert(item.id, DrawPicture(item));
            continue;
        }
        const int y = rowY.value(item.map, 0);
        int rowWidth = 0;
        if (item.kind == QLatin1String("button")) {
            // With an id "ok" and a width of 200, "ok" is at x = 0, "ok.highlighted" at 200,
            // "ok.disabled" at 400 and "ok.checked" at 600. DrawButton relies on the same spacing.
            for (int s = 0; s < 4; ++s) {
                const QString name = kButtonStates[s].isEmpty() ? item.id : item.id + u'.' + kButtonStates[s];
                m_parts.insert(name, Part{item.map, item.kind, s * item.width, y, item.width, item.height});
            }
            rowWidth = 4 * item.width;
        } else if (item.kind == QLatin1String("frame")) {
            for (int s = 0; s < 8; ++s)
                m_parts.insert(item.id + u'.' + kFrameParts[s], Part{item.map, item.kind, s * item.width, y, item.width, item.width});
            rowWidth = 8 * item.width;
        } else {
            m_parts.insert(item.id, Part{item.map, item.kind, 0, y, item.width, item.height});
            rowWidth = item.width;
        }
        QSize &sz = sizes[item.map];
        // The widest row decides the map's width; shorter rows leave transparent space on their
        // right.
        sz.setWidth(std::max(sz.width(), rowWidth));
        rowY[item.map] = y + item.height;
        sz.setHeight(rowY[item.map]);
    }
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        QImage img(it.value(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        m_images.insert(it.key(), img);
    }
    for (const Item &item : m_items) {
        if (item.kind == QLatin1String("picture"))
            continue;
        // The reference matters: painting on a copy would leave the stored map empty.
        QImage &img = m_images[item.map];
        QPainter p(&img);
        // A frame has no entry under its bare id. Its topLeft part is cell 0 of the row, so it
        // gives the row's origin.
        const Part &part = m_parts[item.kind == QLatin1String("frame") ? item.id + QStringLiteral(".topLeft") : item.id];
        if (item.kind == QLatin1String("button"))
            DrawButton(p, item, part.x, part.y);
        else if (item.kind == QLatin1String("plate"))
            DrawPlate(p, item, part.x, part.y);
        else if (item.kind == QLatin1String("frame"))
            DrawFrame(p, item, part.x, part.y);
        else
            DrawIcon(p, item, part.x, part.y);
    }
}

namespace {
// "$(margin)" in a <position> is the page margin of a screen row ("$(margin+44)"
// that plus 44 px, for what stands beside the first control): in a variant
// with "resolution" that of the row the variant is chosen for; a position
// without "resolution" is written once per row (in the order variants are
// chosen, the last without "resolution" as the default), each with its margin.
QString ExpandMargins(const QString &text)
{
    using namespace pelvaro::KioskLook;
    // Matches only position elements that contain a margin placeholder; all others pass unchanged.
    // The spaces before the element are part of the match, so each copy made of it keeps the
    // indentation.
    static const QRegularExpression position(QStringLiteral("([ \\t]*)<position\\b[^>]*\\$\\(margin[^>]*>"));
    static const QRegularExpression resolution(QStringLiteral("\\bresolution=\"(\\d+)x(\\d+)\""));
    static const QRegularExpression token(QStringLiteral("\\$\\(margin(?:([+-])(\\d+))?\\)"));
    // Replaces each margin placeholder in one element. With a margin of 20, "$(margin+44)" gives
    // 64 and "$(margin-4)" gives 16; without an offset the capture is empty and toInt() makes it
    // 0.
    const auto withMargin = [](QString element, int margin) {
        QString out;
        int last = 0;
        auto it = token.globalMatch(element);
        while (it.hasNext()) {
            const auto m = it.next();
            const int offset = m.captured(2).toInt();
            out += element.mid(last, m.capturedStart() - last) +
                   QString::number(m.captured(1) == QLatin1String("-") ? margin - offset : margin + offset);
            last = m.capturedEnd();
        }
        return out + element.mid(last);
    };
    QString out;
    int last = 0;
    auto it = position.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        QString element = m.captured(0);
        const auto r = resolution.match(element);
        if (r.hasMatch()) {
            out += withMargin(element, ForScreen(r.captured(1).toInt(), r.captured(2).toInt()).pageMargin);
        } else {
            QStringList rows;
            // One element becomes as many lines as there are screens, each but the last with its
            // resolution attribute added. The last stays without one and so serves as the default.
            for (std::size_t i = 0; i < std::size(Screens); ++i) {
                QString row = withMargin(element, Screens[i].pageMargin);
                if (i + 1 < std::size(Screens))
                    row.replace(QRegularExpression(QStringLiteral("<position\\b")),
                                QStringLiteral("<position resolution=\"%1x%2\"").arg(Screens[i].width).arg(Screens[i].height));
                rows << row;
            }
            out += rows.join(u'\n');
        }
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}
} // namespace

QString Generator::Expand(const QString &template_, const QString &source) const
{
    static const QRegularExpression token(QStringLiteral("\\$\\(([^()]*)\\)"));
    // Margins have to go first, as the loop below would take "$(margin)" for an image id and fail.
    const QString text = ExpandMargins(template_);
    QString out;
    int last = 0;
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1).trimmed();
        const int line = static_cast<int>(text.left(m.capturedStart()).count(u'\n')) + 1;
        QString value;
        // Full part names are tried first. A part "ok.highlighted" at x = 200, y = 0 in the map
        // "main" becomes "@main[200,0]".
        if (m_parts.contains(name)) {
            const Part &p = m_parts[name];
            value = QStringLiteral("@%1[%2,%3]").arg(p.map).arg(p.x).arg(p.y);
        } else if (name.endsWith(QLatin1String(".width")) || name.endsWith(QLatin1String(".height"))) {
            const QString id = name.left(name.lastIndexOf(u'.'));
            // A frame is found through its topLeft part, so "$(box.width)" gives the width of one
            // part, not of the whole row.
            const QString base = m_parts.contains(id) ? id : id + QStringLiteral(".topLeft");
            if (!m_parts.contains(base))
                Fail(QStringLiteral("%1:%2: unknown image id %3").arg(source).arg(line).arg(id));
            const Part &p = m_parts[base];
            value = QString::number(name.endsWith(QLatin1String(".width")) ? p.width : p.height);
        } else {
            Fail(QStringLiteral("%1:%2: unknown image id %3").arg(source).arg(line).arg(name));
        }
        out += value;
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

// Writes one line per part, so each state of a button and each piece of a frame appears under its
// own name.
QString Generator::Listing() const
{
    QString out = QStringLiteral("# name map x y width height kind (written by skingen)\n");
    for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it)
        out += QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(it.key(), it.value().map)
                   .arg(it.value().x)
                   .arg(it.value().y)
                   .arg(it.value().width)
                   .arg(it.value().height)
                   .arg(it.value().kind);
    return out;
}

namespace {
// GIF has no writer in Qt: the picture goes through ImageMagick, its alpha
// becoming GIF's one transparent colour.
QByteArray Gif(const QImage &image, const QString &id)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG in memory carries the picture with its alpha from Qt to ImageMagick without a temporary
    // file.
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    try {
        Magick::Image picture(Magick::Blob(png.constData(), static_cast<std::size_t>(png.size())));
        picture.magick("GIF");
        Magick::Blob gif;
        picture.write(&gif);
        return QByteArray(static_cast<const char *>(gif.data()), static_cast<qsizetype>(gif.length()));
    } catch (const Magick::Exception &e) {
        // Turned into the same kind of exception as the other errors, with the picture's id in the
        // message.
        Fail(QStringLiteral("%1.gif: %2").arg(id, QString::fromLocal8Bit(e.what())));
    }
}

void WriteIfChanged(const QString &path, const QByteArray &bytes)
{
    QFile old(path);
    // An identical file is left alone and keeps its time stamp. A file that does not exist cannot
    // be opened and is therefore written.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return;
    old.close();
    // QSaveFile replaces the target only in commit(), so a failed write leaves the old file as it
    // was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        Fail(QStringLiteral("%1: cannot be written").arg(path));
}
} // namespace

void Generator::Run(const QString &tables, const QString &layouts, const QString &out, const QString &fonts)
{
    // Fonts have to be registered before the tables are read, because ReadTable already measures
    // captions with them.
    if (!fonts.isEmpty())
        for (const QString &f : QDir(fonts).entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(QDir(fonts).filePath(f));
    Generator g;
    // Sorting by name fixes the order of the items, and with it which of two tables is named when
    // an id is used twice.
    for (const QString &t : QDir(tables).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        g.ReadTable(QDir(tables).filePath(t));
    // Runs once, after the last table, since it lays out everything in m_items.
    g.Draw();
    QDir().mkpath(out);
    for (auto it = g.Maps().cbegin(); it != g.Maps().cend(); ++it) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        it.value().convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
        WriteIfChanged(QDir(out).filePath(it.key() + QStringLiteral(".png")), png);
    }
    for (auto it = g.Pictures().cbegin(); it != g.Pictures().cend(); ++it)
        WriteIfChanged(QDir(out).filePath(it.key() + QStringLiteral(".gif")), Gif(it.value(), it.key()));
    // Layouts come after the images, so an unknown image id stops the run when maps and pictures
    // are already written. The listing is written only when all layouts went through.
    if (!layouts.isEmpty()) {
        for (const QString &l : QDir(layouts).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            QFile f(QDir(layouts).filePath(l));
            if (!f.open(QIODevice::ReadOnly))
                Fail(QStringLiteral("%1: cannot be read").arg(l));
            const QString text = QString::fromUtf8(f.readAll());
            WriteIfChanged(QDir(out).filePath(l), g.Expand(text, l).toUtf8());
        }
    }
    WriteIfChanged(QDir(out).filePath(QStringLiteral("skinmaps.txt")), g.Listing().toUtf8());
}

} // namespace skingen
