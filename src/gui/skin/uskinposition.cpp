/*
 * Reads a position element and turns it into a rectangle for a parent of a given size. Loading
 * stores the raw coordinates and notes for each axis whether the far edge comes from a size or
 * from a second corner. The rectangle is worked out only on request, from GetFirstCorner and
 * ToPoint2, so one position can be applied again whenever the parent's size changes. The Apply
 * methods measure the parent and pass the result on to a widget or a skin control.
 */
#include "uskinposition.h"

#include "uskinguicontrol.h"
#include "uskinlayout.h"
#include "uskinvalues.h"
#include "system/uexception.h"

#include <QWidget>

namespace pelvaro {

QString SkinPositionRelationName(TSkinPositionRelation relation)
{
    switch (relation) {
    case TSkinPositionRelation::prRelative: return QStringLiteral("prRelative");
    case TSkinPositionRelation::prAbsolute: return QStringLiteral("prAbsolute");
    default: return QStringLiteral("prUndefined");
    }
}

TSkinPosition::TSkinPosition(const TSkinNode &node)
{
    Initialize();
    LoadFromXml(node);
}

// LoadFromXml writes X2, Y2, origin2, width and height only when the element has them, so this
// must run before an object is loaded again, or values of the earlier load remain.
void TSkinPosition::Initialize()
{
    Y = Height = Width = X = 0;
    Origin = Origin2 = TSkinOrigin::TopLeft;
    X2 = Y2 = -1;
    RelationHoriz = RelationVertical = TSkinPositionRelation::prUndefined;
}

bool TSkinPosition::Equals(const TSkinPosition &o) const
{
    return Y == o.Y && Height == o.Height && Width == o.Width && X == o.X && Origin == o.Origin
           && Origin2 == o.Origin2 && Y2 == o.Y2 && X2 == o.X2 && RelationVertical == o.RelationVertical
           && RelationHoriz == o.RelationHoriz;
}

// An absent origin attribute arrives here as empty text and means top left.
TSkinOrigin TSkinPosition::ParseOrigin(const QString &text)
{
    if (text.isEmpty() || text.compare(QLatin1String("topleft"), Qt::CaseInsensitive) == 0)
        return TSkinOrigin::TopLeft;
    if (text.compare(QLatin1String("bottomleft"), Qt::CaseInsensitive) == 0)
        return TSkinOrigin::BottomLeft;
    if (text.compare(QLatin1String("topright"), Qt::CaseInsensitive) == 0)
        return TSkinOrigin::TopRight;
    if (text.compare(QLatin1String("bottomright"), Qt::CaseInsensitive) == 0)
        return TSkinOrigin::BottomRight;
    if (text.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
        return TSkinOrigin::Center;
    throw Exception(Format("Unsupported origin %s", text));
}

void TSkinPosition::LoadFromXml(const TSkinNode &node)
{
    PELVARO_TRY
    {
        const auto toInt = [](const QString &t) { return SkinValues::StrToCoordinate(t); };
        X = toInt(node.Attribute(QStringLiteral("X")));
        Y = toInt(node.Attribute(QStringLiteral("Y")));
        Origin = ParseOrigin(node.Attribute(QStringLiteral("origin")));
        if (node.HasAttribute(QStringLiteral("X2"))) {
            X2 = toInt(node.Attribute(QStringLiteral("X2")));
            RelationHoriz = TSkinPositionRelation::prAbsolute;
        }
        if (node.HasAttribute(QStringLiteral("Y2"))) {
            Y2 = toInt(node.Attribute(QStringLiteral("Y2")));
            RelationVertical = TSkinPositionRelation::prAbsolute;
        }
        if (node.HasAttribute(QStringLiteral("origin2")))
            Origin2 = ParseOrigin(node.Attribute(QStringLiteral("origin2")));
        if (node.HasAttribute(QStringLiteral("width"))) {
            // Read after X2 on purpose of precedence: with both X2="300" and width="100" the
            // relation ends as prRelative and X2 is ignored. Height overrides Y2 likewise, and the
            // two axes may differ.
            Width = toInt(node.Attribute(QStringLiteral("width")));
            RelationHoriz = TSkinPositionRelation::prRelative;
        }
        if (node.HasAttribute(QStringLiteral("height"))) {
            Height = toInt(node.Attribute(QStringLiteral("height")));
            RelationVertical = TSkinPositionRelation::prRelative;
        }
    }
    PELVARO_RETHROW("%s.Load", QStringLiteral("TSkinPosition"))
}

namespace {

// Converts an offset from its origin into a distance from the left or top edge. In a parent 800
// wide, -50 gives 750 from the right, 350 from the centre and stays -50 from the left. Half of an
// odd extent is rounded down.
int Resolve(int value, int extent, TSkinOrigin origin, bool anchored)
{
    if (origin == TSkinOrigin::Center)
        return value + extent / 2;
    if (anchored)
        return value + extent;
    return value;
}

bool AnchoredX(TSkinOrigin o) { return o == TSkinOrigin::TopRight || o == TSkinOrigin::BottomRight; }
bool AnchoredY(TSkinOrigin o) { return o == TSkinOrigin::BottomLeft || o == TSkinOrigin::BottomRight; }

} // namespace

QPoint TSkinPosition::GetFirstCorner(QSize parent) const
{
    return {Resolve(X, parent.width(), Origin, AnchoredX(Origin)),
            Resolve(Y, parent.height(), Origin, AnchoredY(Origin))};
}

// Origin2 matters only on an absolute axis. With a parent 800 wide, X=10 from the left and
// width=100 end at 110, while X2=-10 from the top right ends at 790. An axis with neither a size
// nor a second coordinate raises.
QPoint TSkinPosition::ToPoint2(QSize parent) const
{
    const QPoint p1 = GetFirstCorner(parent);
    int x2 = 0;
    int y2 = 0;
    switch (RelationHoriz) {
    case TSkinPositionRelation::prRelative: x2 = p1.x() + Width; break;
    case TSkinPositionRelation::prAbsolute: x2 = Resolve(X2, parent.width(), Origin2, AnchoredX(Origin2)); break;
    default:
        throw Exception(Format("ToPoint2: Unsupported RelationHoriz %s", SkinPositionRelationName(RelationHoriz)));
    }
    switch (RelationVertical) {
    case TSkinPositionRelation::prRelative: y2 = p1.y() + Height; break;
    case TSkinPositionRelation::prAbsolute: y2 = Resolve(Y2, parent.height(), Origin2, AnchoredY(Origin2)); break;
    default:
        throw Exception(
            Format("ToPoint2: Unsupported RelationVertical %s", SkinPositionRelationName(RelationVertical)));
    }
    return {x2, y2};
}

QRect TSkinPosition::GetRect(QSize parent) const
{
    const QPoint p1 = GetFirstCorner(parent);
    const QPoint p2 = ToPoint2(parent);
    // Built from a size because QRect's two-point constructor counts the second point as inside.
    // Corners at 10 and 110 give a width of 100, covering 10 to 109; a second corner left of the
    // first gives a negative width.
    return QRect(p1, QSize(p2.x() - p1.x(), p2.y() - p1.y()));
}

QSize TSkinPosition::ParentExtent(const QWidget *parent)
{
    // With a zero extent, right, bottom and centre origins all resolve to the bare offset.
    if (!parent)
        return {0, 0};
    return {parent->width(), parent->contentsRect().height() > 0 ? parent->contentsRect().height() : parent->height()};
}

QRect TSkinPosition::GetRect(const QWidget *parent) const
{
    return GetRect(ParentExtent(parent));
}

void TSkinPosition::ApplyToControl(QWidget *control, const QWidget *parent) const
{
    const QRect r = GetRect(parent);
    // Two anchored corners can cross in a small parent: 10 from the left and -10 from the right in
    // a width of 15 give -5, which becomes 0 here. ApplyToSkinControl passes such sizes on
    // unchanged.
    control->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
}

void TSkinPosition::ApplyToSkinControl(TSkinGuiControl *control, const QWidget *parent) const
{
    const QRect r = GetRect(parent);
    control->SetBounds(r.left(), r.top(), r.width(), r.height());
}

} // namespace pelvaro
