/*
 * Turns the command line into switches in one pass over the parameters; a switch that is not given
 * keeps its default.
 */
#include "ustartupoptions.h"

namespace pelvaro {

TStartupOptions TStartupOptions::Parse(const QStringList &parameters)
{
    TStartupOptions o;
    for (const QString &param : parameters) {
        const QString lower = param.toLower();
        if (lower == QStringLiteral("-d"))
            o.debug = true;
        if (lower == QStringLiteral("-noregchange"))
            o.skipRegistry = true;
        if (lower == QStringLiteral("-finishsimulation"))
            o.finishSimulation = true;
        // The value is cut from the parameter as typed, not from the lower-case copy:
        // "-Resolution=800x600" gives "800x600". A later one replaces it.
        if (lower.contains(QStringLiteral("-resolution")) && lower.contains(u'='))
            o.resolution = param.mid(param.indexOf(u'=') + 1);
    }
    return o;
}

} // namespace pelvaro
