/*
 * Gives printing tests a complete kiosk environment in a scratch folder and the means to read back
 * what was printed. SetUp installs the settings, the catalogue, the printer service and a fixed
 * clock as process-wide state, and TearDown removes them in reverse order, so a derived fixture
 * has to run the base SetUp before it touches settings or orders. Tests fill an order with
 * AddBild, print it and find the resulting PDF through m_printers. PdfText and Barcodes then turn
 * that PDF into strings by running external tools, which must be installed on the machine.
 */
#pragma once

// A demo station with a catalogue of its own (direct-print articles, barcodes)
// and a simulated printer service whose jobs are PDF files.

#include "business/catalogue_fixture.h"
#include "business/settings/tst_settingssupport.h"

#include "business/catalogue/uoberflaeche.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"
#include "business/printing/uprinterservice.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace pelvaro::test {

// Tests depend on these numbers and prices: 1000 costs 1 and 1001 costs 3,17, written with a
// decimal comma. Article 110 has its own barcode and a second one for the price from 100 pieces;
// 900 is the article for discs.
inline const char *kPrintKatalogXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories>
    <category id="M" name="Sofortbilder"/>
    <category id="D" name="Direktdruck"/>
  </categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Bild 10x15" number="110" active="True" category="M">
      <group>10</group><width>15</width><height>10</height><preis>0,29</preis>
      <barcode>40000110</barcode>
      <staffel><staffelpreis min="100" barcode="40000199">0,19</staffelpreis></staffel>
    </article>
    <article name="Bild 13x18" number="130" active="True" category="M">
      <group>10</group><width>18</width><height>13</height><preis>0,59</preis>
    </article>
    <article name="Direktdruck 10x15" number="1000" active="True" category="D">
      <group>10</group><width>15</width><height>10</height><preis>1</preis>
    </article>
    <article name="Direktdruck 15x20" number="1001" active="True" category="D">
      <group>10</group><width>20</width><height>15</height><preis>3,17</preis>
    </article>
    <article name="Daten-CD" number="900" active="False" system="True"><group>10</group><preis>4,99</preis></article>
  </articles>
</artikelstamm>
)XML";

class PrintingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_station.putDemo();
        TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        m_katalog = std::make_unique<KatalogGuard>(LoadKatalog(kPrintKatalogXml));
        auto service = std::make_unique<TSimulatedPrinterService>(m_station.scratch() + QStringLiteral("/jobs"));
        service->QueueList = {{QStringLiteral("Buero"), QStringLiteral("Büro Laser"), true},
                              {QStringLiteral("Foto_A"), QStringLiteral("Fotodrucker A"), false}};
        // The plain pointer has to be taken before the move, which leaves service empty. Services
        // owns the object from then on, so m_printers is only for looking at the jobs and must not
        // be used after TearDown.
        m_printers = service.get();
        Services::SetPrinterService(std::move(service));
        // The lambda reads m_now at each call, so a test can move the time by assigning to m_now.
        Services::SetClock([this] { return m_now; });
        QDir().mkpath(WorkDir());
    }

    void TearDown() override
    {
        // The clock holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        Services::SetClock(nullptr);
        Services::SetPrinterService(nullptr);
        m_katalog.reset();
        TApplicationSettings::FreeInstance();
    }

    TKioskUserSettings &User() const
    {
        // Casting to a reference throws std::bad_cast if the current settings are not the kiosk
        // ones. The result is the live object, so changes apply to whatever is printed next.
        return dynamic_cast<TKioskUserSettings &>(TApplicationSettings::Instance().UserSettings());
    }
    QString WorkDir() const { return m_station.scratch() + QStringLiteral("/work"); }

    // Appends a picture line and returns a pointer to it that the order owns. The file is only
    // named, not created.
    TAuftragPositionBild *AddBild(TAuftrag &a, const QString &artikel, int anzahl, double preis,
                                  const QString &file = QStringLiteral("bild.jpg"))
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->ArtikelNr = artikel;
        line->Bezeichnung = QStringLiteral("Artikel ") + artikel;
        line->Anzahl = anzahl;
        line->Preis = preis;
        line->PreisBasis = preis;
        line->Directory = WorkDir() + u'/';
        line->Filename = file;
        line->Oberflaeche = TOberflaeche::Glanz();
        return a.AddPosition(std::move(line));
    }

    // Waits without a time limit and returns true only for a normal exit with code 0. The output
    // is handed over even when the exit code is not 0, but error output is not part of it.
    static bool Run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(-1))
            return false;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    static QString PdfText(const QString &pdf)
    {
        QByteArray out;
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &out);
        return QString::fromUtf8(out);
    }

    // Every barcode zbarimg reads on the pages of the PDF.
    QStringList Barcodes(const QString &pdf) const
    {
        const QString prefix = m_station.scratch() + QStringLiteral("/page");
        // 300 dpi keeps the narrow bars wide enough to be read; pdftoppm adds the page number to
        // the prefix.
        EXPECT_TRUE(Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                    pdf, prefix}));
        QStringList codes;
        for (const QString &png : QDir(m_station.scratch()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
            QByteArray out;
            // The result is ignored on purpose, since zbarimg also reports failure for a page that
            // simply has no barcode.
            Run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"),
                                            m_station.scratch() + u'/' + png}, &out);
            codes << QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
            // Without this, a second call in the same test would read the pages of the earlier PDF
            // again.
            QFile::remove(m_station.scratch() + u'/' + png);
        }
        // Sorting makes the result independent of the order of detection, so expected lists must
        // be in ascending order.
        codes.sort();
        return codes;
    }

    TestStation m_station;
    std::unique_ptr<KatalogGuard> m_katalog;
    TSimulatedPrinterService *m_printers = nullptr;
    QDateTime m_now{QDate(2026, 3, 14), QTime(10, 15, 30)};
};

} // namespace pelvaro::test
