// workdir_move_helper <program file> <scratch root> <new directory> <kill step> [<file size limit>]
// Loads the user settings of the station whose program file is given (the
// application-data folder and keys come from the environment) and moves its
// working directory to the new one. <kill step>: "none", "copy:<n>" (the n-th
// file started), or a step of the changer ("copied", "saved", "sources deleted").
// Prints "result <0|1> <error name>", or "error <message>" with exit code 1.

#include "business/settings/ukioskusersettings.h"
#include "business/settings/uworkingdirectory.h"
#include "business/workdir/uapplicationworkingdirectorychanger.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include <sys/resource.h>

using namespace pelvaro;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    Platform::SetProgramFilePathOverride(QString::fromLocal8Bit(argv[1]));
    TFileTools::AddDeletableRoot(QString::fromLocal8Bit(argv[2]));
    const QString kill = QString::fromLocal8Bit(argv[4]);
    if (argc > 5) {
        std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails with EFBIG instead
        const rlim_t limit = std::strtoull(argv[5], nullptr, 10);
        const struct rlimit r {limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
    }
    try {
        auto user = CreateSettings<TKioskUserSettings>();
        TFileTools::AddDeletableRoot(user->WorkingDirectory.GetDirectory());
        TApplicationWorkingDirectoryChanger changer(*user);
        int started = 0;
        changer.OnProgress = [&](TApplicationWorkingDirectoryChanger &, int) {
            if (kill == QStringLiteral("copy:%1").arg(++started))
                std::raise(SIGKILL);
        };
        changer.OnStep = [&](const QString &step) {
            if (step == kill)
                std::raise(SIGKILL);
        };
        TWorkingDirectoryUserSettings target;
        target.SetText(QString::fromLocal8Bit(argv[3]));
        const bool done = changer.Execute(TApplicationWorkingDirectoryChanger::mdMove, target);
        if (done)
            user->Save();
        std::printf("result %d %s\n", done ? 1 : 0, ChangeErrorName(changer.Error()).toUtf8().constData());
        return 0;
    } catch (const std::exception &e) {
        QString text = ExceptionMessage(e);
        if (const auto *chain = dynamic_cast<const ApplicationException *>(&e))
            for (const auto &inner : chain->InnerMessages())
                text += QStringLiteral(" | ") + inner.message;
        std::printf("error %s\n", text.toUtf8().constData());
        return 1;
    }
}
