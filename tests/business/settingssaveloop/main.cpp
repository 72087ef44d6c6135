// settings_save_loop <program file path>
// Loads the user settings of the station whose program file is given (the
// application-data folder and keys come from the environment) and saves them
// again and again with a changing dealer name, writing "saved <n>" after each.

#include "business/settings/uhaendler.h"
#include "business/settings/ukioskusersettings.h"
#include "system/uexception.h"
#include "system/uplatform.h"

#include <QCoreApplication>
#include <cstdio>

using namespace pelvaro;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Platform::SetProgramFilePathOverride(QString::fromLocal8Bit(argv[1]));
    try {
        auto user = CreateSettings<TKioskUserSettings>();
        for (long n = 1;; ++n) {
            user->Haendler().Name = QStringLiteral("Station %1 ").arg(n) + QString(static_cast<int>(n % 200), u'x');
            user->Save();
            std::printf("saved %ld\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ExceptionMessage(e).toUtf8().constData());
        return 1;
    }
}
