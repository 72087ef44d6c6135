/*
 * Finds the neighbour of the current category id by its position in the Contains list of the
 * category given to Initialize. The list is read afresh on each call through a borrowed pointer,
 * so that category must outlive the navigator's use.
 */
#include "upluginproduktkombinationnavigator.h"

#include "plugin/common/model/upluginproduktkategorie.h"

namespace pelvaro {

void TPluginProduktKombinationNavigator::Initialize(const TPluginProduktKategorie *combination,
                                                    const QString &currentCategoryId)
{
    m_category = combination;
    m_current = currentCategoryId;
}

void TPluginProduktKombinationNavigator::Neighbour(int step, QString &id) const
{
    id.clear();
    if (!m_category)
        return;
    const int index = m_category->Contains.indexOf(m_current);
    if (index < 0)
        return;
    // With three parts and the first one current (index 0), a step of +1 gives the part at 1,
    // while -1 falls outside the list and leaves id empty.
    const int other = index + step;
    if (other >= 0 && other < m_category->Contains.size())
        id = m_category->Contains.at(other);
}

void TPluginProduktKombinationNavigator::GetNext(QString &id) const
{
    Neighbour(+1, id);
}

void TPluginProduktKombinationNavigator::GetPrevious(QString &id) const
{
    Neighbour(-1, id);
}

bool TPluginProduktKombinationNavigator::HasNext() const
{
    QString id;
    GetNext(id);
    return !id.isEmpty();
}

bool TPluginProduktKombinationNavigator::HasPrevious() const
{
    QString id;
    GetPrevious(id);
    return !id.isEmpty();
}

bool TPluginProduktKombinationNavigator::IsCombination() const
{
    return m_category && m_category->Contains.size() > 1;
}

} // namespace pelvaro
