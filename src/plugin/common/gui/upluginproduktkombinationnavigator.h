#pragma once

// Steps through the parts of a product combination (a cover, then the inner
// pages): the part before and after the current one in the combination's list.

#include <QString>

namespace pelvaro {

class TPluginProduktKategorie;

class TPluginProduktKombinationNavigator
{
public:
    void Initialize(const TPluginProduktKategorie *combination, const QString &currentCategoryId);
    // Empty when the current part is not listed or has no neighbour there.
    void GetNext(QString &id) const;
    void GetPrevious(QString &id) const;
    bool HasNext() const;
    bool HasPrevious() const;
    // The category holds more than one other category.
    bool IsCombination() const;

private:
    void Neighbour(int step, QString &id) const;
    const TPluginProduktKategorie *m_category = nullptr;
    QString m_current;
};

} // namespace pelvaro
