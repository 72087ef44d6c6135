#pragma once

// The demo station with its whole-disc page open on card drive E, for the page's
// tests and its AddressSanitizer run.

#include "demostation.h"

#include "app/kiosk/gui/ufraauftraggesamt.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/skin/skindriver.h"
#include "gui/ufrastatusgrid.h"

#include <QDir>
#include <QElapsedTimer>

namespace pelvaro::test {

class WholeDiscStationTest : public DemoStationTest
{
protected:
    TFraAuftragGesamt &Open(TFrmMain &main)
    {
        TFraAuftragGesamt &page = *main.FraAuftragGesamt;
        if (TFraAuftragTask *shown = main.CurrentPage())
            shown->HideTask();
        page.setGeometry(main.rect());
        page.ShowForDrive(u'E');
        settle();
        return page;
    }
    // The card: images in DCIM/100DEMO of the given size and one text file at its root.
    void FillMedium(int images, int bytes = 500)
    {
        QDir(m_medium).removeRecursively();
        for (int i = 1; i <= images; ++i)
            m_dir->write(QStringLiteral("medium/DCIM/100DEMO/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')),
                         QByteArray::number(i) + QByteArray(bytes, 'j'));
        m_dir->write(QStringLiteral("medium/LIESMICH.TXT"), "text");
    }
    // The product line "P", the page open on a card of that many images, the
    // first article chosen and Next pressed: the scan runs.
    TFraAuftragGesamt &StartScan(TFrmMain &main, int images, int bytes = 500)
    {
        main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
        FillMedium(images, bytes);
        TFraAuftragGesamt &page = Open(main);
        ChooseFirstArticle(page);
        EXPECT_TRUE(TSkinDriver(&page).Press(QStringLiteral("btnNext")));
        EXPECT_TRUE(page.IsScanning());
        return page;
    }
    void WaitForScan(TFraAuftragGesamt &page)
    {
        QElapsedTimer timer;
        timer.start();
        while (page.IsScanning() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
    }
    static QStringList Rows(const TFraAuftragGesamt &page)
    {
        QStringList rows;
        for (int i = 0; i < page.GrdStatus->RowCount(); ++i)
            rows << page.GrdStatus->RowAt(i).beschreibung;
        return rows;
    }
    void ChooseFirstArticle(TFraAuftragGesamt &page) { ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("210"))); }
};

} // namespace pelvaro::test
