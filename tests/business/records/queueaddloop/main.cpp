// queue_add_loop <queue file>
// Adds ids to the queue in the given file again and again (removing the oldest
// now and then, so the file stays small), writing "added <n>" after each add.

#include "business/records/uauftragqueue.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <cstdio>

using namespace pelvaro;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    try {
        TAuftragQueue queue(QString::fromLocal8Bit(argv[1]));
        for (long n = 1;; ++n) {
            queue.Add(QStringLiteral("2026%1").arg(n, 10, 10, QChar(u'0')));
            if (queue.GetCount() > 50)
                queue.Remove(queue.GetFirst());
            std::printf("added %ld\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ExceptionMessage(e).toUtf8().constData());
        return 1;
    }
}
