/*
 * Gives the tests that derive from it a complete station: SetUp puts down the demo settings,
 * creates the settings instance, installs the fixture catalogue, makes the folders and points the
 * clock at m_now. The helpers then fill orders whose picture lines name files in WorkDir, which
 * the code under test reads from disk. Since the clock reads m_now, a test moves time simply by
 * assigning that field. TearDown removes the clock and the settings instance again, so nothing
 * global outlasts a test.
 */
#pragma once

// A station in scratch folders for the order-record tests: demo settings with
// the test keys, the fixture catalogue, an archive folder, and orders whose
// picture lines point at small files in the working folder.

#include "business/catalogue_fixture.h"
#include "business/settings/tst_settingssupport.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace pelvaro::test {

class RecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_station.putDemo();
        TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        m_katalog = std::make_unique<KatalogGuard>(FixtureKatalog());
        QDir().mkpath(ArchivDir());
        QDir().mkpath(WorkDir());
        // Reads m_now at each call instead of copying it now, so later assignments take effect.
        Services::SetClock([this] { return m_now; });
    }

    void TearDown() override
    {
        // The clock lambda holds this fixture's address and must be gone before the object is
        // destroyed.
        Services::SetClock(nullptr);
        TApplicationSettings::FreeInstance();
    }

    TKioskUserSettings &User() const
    {
        // The reference cast throws std::bad_cast if other settings are installed; it relies on
        // SetUp having created the kiosk settings.
        return dynamic_cast<TKioskUserSettings &>(TApplicationSettings::Instance().UserSettings());
    }
    QString ArchivDir() const { return m_station.home() + QStringLiteral("/archiv"); }
    QString WorkDir() const { return m_station.home() + QStringLiteral("/work/bilder"); }
    // Callers append names directly to this path, while ArchivDir and WorkDir need a slash in
    // between.
    QString TempDir() const { return TApplicationSettings::Instance().GetTempDirectory(); }

    // A picture file in the working folder.
    QString Picture(const QString &name, const QByteArray &bytes = QByteArray()) const
    {
        const QString path = WorkDir() + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Without bytes the content is built from the name, "picture IMG_1.jpg" for example, so
        // mixed-up files show in a comparison.
        f.write(bytes.isEmpty() ? ("picture " + name.toUtf8()) : bytes);
        return path;
    }

    TAuftragPositionBild *AddBild(TAuftrag &auftrag, const QString &file, int anzahl = 1, double preis = 0.29)
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->ArtikelNr = QStringLiteral("110");
        line->Bezeichnung = QStringLiteral("Bild 10x15 matt");
        line->Anzahl = anzahl;
        line->Preis = preis;
        line->PreisBasis = preis;
        line->Directory = WorkDir() + u'/';
        line->Filename = file;
        // An existing file is kept, so several lines can share one image and content a test wrote
        // beforehand survives.
        if (!QFileInfo::exists(WorkDir() + u'/' + file))
            Picture(file);
        // Ownership goes to the order; the returned pointer is only for looking at the line.
        return auftrag.AddPosition(std::move(line));
    }

    TAuftragPosition *AddPlain(TAuftrag &auftrag, const QString &nr, double preis)
    {
        auto line = std::make_unique<TAuftragPosition>();
        line->ArtikelNr = nr;
        line->Bezeichnung = QStringLiteral("Freitext");
        line->Anzahl = 1;
        line->Preis = preis;
        line->PreisBasis = preis;
        return auftrag.AddPosition(std::move(line));
    }

    void FillCustomer(TAuftrag &auftrag, const QString &name = QStringLiteral("Erika Meier")) const
    {
        auftrag.Kunde().Name = name;
        auftrag.Kunde().Street = QStringLiteral("Hauptstraße 5");
        auftrag.Kunde().Zip = QStringLiteral("50667");
        auftrag.Kunde().City = QStringLiteral("Köln");
        auftrag.Kunde().Country = QStringLiteral("DE");
        auftrag.Kunde().Email = QStringLiteral("erika@example.org");
    }

    // Runs a tool, true on exit code 0.
    static bool Run(const QString &program, const QStringList &args, QByteArray *out = nullptr,
                    const QString &dir = QString())
    {
        QProcess p;
        if (!dir.isEmpty())
            p.setWorkingDirectory(dir);
        p.start(program, args);
        // Waits without a time limit; false here also covers a program that could not be started.
        if (!p.waitForFinished(-1))
            return false;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    TestStation m_station;
    std::unique_ptr<KatalogGuard> m_katalog;
    // Archive ids come from this time: 2026-03-14 10:15:30 gives 20260314101530.
    QDateTime m_now{QDate(2026, 3, 14), QTime(10, 15, 30)};
};

} // namespace pelvaro::test
