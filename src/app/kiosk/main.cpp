// The station's program block.
#include "system/pelvaro_version.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

PELVARO_FILE_VERSION_RECORD();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pelvaro"));
    for (const QString &arg : QApplication::arguments())
        if (arg.compare(QStringLiteral("-d"), Qt::CaseInsensitive) == 0)
            pelvaro::TLogFile::Instance().SetDebugEnabled(true);
    pelvaro::RunGuarded([] {
        pelvaro::TLogFile::Instance().CleanUp();
        pelvaro::LogInfo(QStringLiteral("Start pelvaro %1 (%2)").arg(QStringLiteral(PELVARO_VERSION), QStringLiteral(PELVARO_BUILD_DATE)));
    });
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Pelvaro"));
    auto *label = new QLabel(QStringLiteral("Pelvaro"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.showMaximized();
    return app.exec();
}
