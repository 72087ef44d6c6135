#pragma once

// A station that sends orders to the test lab: demo settings in a scratch home,
// the lab's servers and service paths in the system settings, an order of small
// JPEG files in the working directory, and the lab started once per suite.

#include "business/catalogue_fixture.h"
#include "business/settings/tst_settingssupport.h"

#include "business/order/uauftrag.h"
#include "business/transfer/uauftragsendercheckpoint.h"
#include "lab/labprocess.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {
class TAuftragSender;
}

namespace pelvaro::test {

// A JPEG of the given size with noise, so each file has its own bytes.
void WriteJpeg(const QString &path, int width, int height, int seed, int quality = 90);

class TransferTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The first n lab servers as the system settings' servers (ids 1..n).
    void UseServers(int n);
    // Adds a picture line with a new image (article "110", 10x15 unless given).
    TAuftragPositionBild *AddBild(const QString &name, int width = 400, int height = 300, int breite = 10,
                                  int hoehe = 15);
    // A line for an image file that is already in the order (same checksum).
    TAuftragPositionBild *AddBildFor(const TAuftragPositionBild *other, int breite, int hoehe);

    // A new sender of the order: 'F' by FTP, else by HTTP.
    std::unique_ptr<TAuftragSender> NewSender(char transport);

    // Runs a sender in the calling thread and records every status.
    void RunSender(TAuftragSender &sender);
    // How often the recorded statuses hold the code.
    int Count(std::uint8_t code) const { return int(std::count(m_codes.begin(), m_codes.end(), code)); }
    // The mode of each order call the lab heard, in order.
    QStringList Modes() const;

    QString workDir() const;
    QString labFile(const QString &order, const QString &name) const;
    QStringList labFiles(const QString &order) const;
    static bool SameFile(const QString &a, const QString &b);
    QList<QJsonObject> Journal(const QString &route) const { return s_lab->journalFor(route); }
    QList<QJsonObject> FtpJournal(const QString &method) const;
    // Switches the internet settings' FTP proxy on: the lab's FTP proxy of the
    // given kind, with its own login (a wrong password when asked).
    void UseFtpProxy(int type, bool rightPassword = true);
    // What the lab's FTP proxy heard, one "COMMAND argument" a line (passwords "***").
    QStringList ProxyDialogue() const;
    QString LogText() const;
    // The lab's record of an order number (state, finishes, type, ...).
    static QJsonObject LabOrder(const QString &nr);

    std::vector<std::uint8_t> m_codes;
    QStringList m_texts;
    std::vector<TAuftragSenderCheckpoint> m_checkpoints;

    static LabProcess *s_lab;
    std::unique_ptr<TestStation> m_station;
    std::unique_ptr<KatalogGuard> m_katalog;
    std::unique_ptr<TAuftrag> m_auftrag;
    int m_seed = 1;
};

} // namespace pelvaro::test
