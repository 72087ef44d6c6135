#pragma once

// What the image dialogs' tests share: a station whose system settings check
// images at 50 % (too small) and 80 % (quality loss) of 300 dpi, and a sized article.

#include "business/settings/tst_settingssupport.h"

#include "business/catalogue/uartikel.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"

namespace pelvaro::test {

class ImagingStation
{
public:
    ImagingStation()
    {
        m_station.putDemo();
        auto &root = TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        root.SystemSettings().MinSize = 50;
        root.SystemSettings().WarnSize = 80;
        root.SystemSettings().Dpi = 300;
    }
    const TestStation &Station() const { return m_station; }

private:
    TestStation m_station;
};

inline TArtikel TestArticle(int width, int height, const QString &name = QStringLiteral("Bild 10x15"))
{
    TArtikel a;
    a.Number = QStringLiteral("110");
    a.Name = name;
    a.Width = width;
    a.Height = height;
    return a;
}

} // namespace pelvaro::test
