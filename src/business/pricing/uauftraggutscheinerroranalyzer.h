#pragma once

// Explains why the voucher of an order does not apply: the order total is
// below the voucher's minimum (kind 0, with what the voucher is valid for), or
// the voucher credits nothing because no line of the order suits it (kind 2).

#include "business/catalogue/uartikelkatalog.h"

#include <QStringList>

namespace pelvaro {

class TAuftrag;

class TAuftragGutscheinErrorAnalyzer
{
public:
    enum : int { MinimumNichtErreicht = 0, NichtGenutzt = 2 };

    explicit TAuftragGutscheinErrorAnalyzer(TArtikelKatalogPtr katalog = nullptr);

    // Fills the lines and the kind; an order without voucher code gives no lines.
    void Analyze(const TAuftrag &order);
    bool HasErrors() const { return !Lines.isEmpty(); }

    QStringList Lines;
    int Kind = MinimumNichtErreicht;

private:
    TArtikelKatalogPtr m_katalog;
};

} // namespace pelvaro
