#pragma once

// A "position" element of a skin layout and the rectangle it gives inside a
// parent: a first corner measured from one of five origins and either a size or
// a second corner with an origin of its own.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace pelvaro {

class TSkinNode;
class TSkinGuiControl;

enum class TSkinOrigin { TopLeft, BottomLeft, TopRight, BottomRight, Center };
enum class TSkinPositionRelation { prUndefined, prRelative, prAbsolute };

QString SkinPositionRelationName(TSkinPositionRelation relation);

class TSkinPosition
{
public:
    TSkinPosition() { Initialize(); }
    explicit TSkinPosition(const TSkinNode &node);

    // Reads "X", "Y", "origin", "X2", "Y2", "origin2", "width", "height".
    // Failures are raised as "TSkinPosition.Load".
    void LoadFromXml(const TSkinNode &node);
    void Initialize();
    void Assign(const TSkinPosition &other) { *this = other; }
    bool Equals(const TSkinPosition &other) const;

    // The parent's extent: its full width and its client height.
    QPoint GetFirstCorner(QSize parent) const;
    QPoint ToPoint2(QSize parent) const; // raises for an undefined relation
    // Rectangle from the first to the second corner (right/bottom exclusive).
    QRect GetRect(QSize parent) const;
    QRect GetRect(const QWidget *parent) const;
    void ApplyToControl(QWidget *control, const QWidget *parent) const;
    void ApplyToSkinControl(TSkinGuiControl *control, const QWidget *parent) const;

    static QSize ParentExtent(const QWidget *parent);
    static TSkinOrigin ParseOrigin(const QString &text); // raises "Unsupported origin %s"

    int Y = 0;
    int Height = 0;
    int Width = 0;
    int X = 0;
    TSkinOrigin Origin = TSkinOrigin::TopLeft;
    TSkinOrigin Origin2 = TSkinOrigin::TopLeft;
    int Y2 = -1;
    int X2 = -1;
    TSkinPositionRelation RelationVertical = TSkinPositionRelation::prUndefined;
    TSkinPositionRelation RelationHoriz = TSkinPositionRelation::prUndefined;
};

} // namespace pelvaro
