#pragma once

// One test lab for a whole test suite whose tests ask the lab's voucher
// service: started once by the suite, reset before each test, and the station's
// system settings pointed at its servers.
//
//   static void SetUpTestSuite() { VoucherLab::Start(3); }
//   static void TearDownTestSuite() { VoucherLab::Stop(); }
//   void SetUp() override { VoucherLab::Offer({{"WERT5", QJsonObject{{"value", 5}}}}); ... }

#include "lab/labprocess.h"

#include <QJsonObject>

namespace pelvaro::test {

class VoucherLab
{
public:
    // Starts the lab with that many HTTP servers (no FTP server).
    static void Start(int servers);
    static void Stop();
    static LabProcess &Lab();

    // Resets the lab (faults and journal cleared) and offers these vouchers;
    // further settings of the voucher service are merged in.
    static void Offer(const QJsonObject &vouchers, const QJsonObject &settings = {});
    // The lab's first n servers (all with -1) become the system settings' servers
    // in order (ids from 1), with the voucher service's path.
    static void UseServers(int n = -1);
};

} // namespace pelvaro::test
