/*
 * A text such as "1920x1080" becomes a pair of sides and is written back in the same form. All
 * checks come before the first assignment, so a text that raises leaves the old value. A text that
 * is accepted also fixes the size, after which SetSize refuses to change it.
 */
#include "uscreenresolution.h"

#include "system/uexception.h"
#include "system/text/unumbers.h"

#include <QStringList>

namespace pelvaro {

TScreenResolution::TScreenResolution(const QString &text)
{
    if (!text.isEmpty())
        SetAsString(text);
}

// The sides are taken unchecked and the size is not fixed, so SetSize can still change it.
TScreenResolution TScreenResolution::CreateSize(int width, int height)
{
    TScreenResolution r;
    r.m_width = width;
    r.m_height = height;
    return r;
}

void TScreenResolution::SetAsString(const QString &text)
{
    QString s = text;
    s.replace(u'x', u'\n').replace(u'X', u'\n');
    QStringList lines = s.split(u'\n');
    // "800x600x" splits into "800", "600" and an empty part, which is dropped; a second trailing
    // separator would leave three parts and raise.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 2)
        throw Exception(Format("Value %s is not a valid resolution string [Width]x[Height]", text));
    // Whole numbers of a screen's range; anything beyond would wrap round or
    // overflow the sums of positions that are made from it.
    const qint64 width = Numbers::StrToInt(lines.at(0));
    const qint64 height = Numbers::StrToInt(lines.at(1));
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        throw Exception(Format("Value %s is not a valid resolution string [Width]x[Height] (1 to %d a side)", text,
                               static_cast<long long>(kMaxSide)));
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_fixed = true;
}

QString TScreenResolution::GetAsString() const
{
    return QStringLiteral("%1x%2").arg(m_width).arg(m_height);
}

bool TScreenResolution::FitsInto(const TScreenResolution &other) const
{
    // Sides are not swapped: 1080x1920 does not fit into 1920x1080, while equal sizes fit.
    return m_width <= other.m_width && m_height <= other.m_height;
}

} // namespace pelvaro
