#pragma once

// The switches of the program's command line.

#include <QString>
#include <QStringList>

namespace pelvaro {

struct TStartupOptions
{
    bool debug = false;            // "-d"
    bool skipRegistry = false;     // "-noregchange"
    bool finishSimulation = false; // "-finishsimulation"
    QString resolution;            // "-resolution=WxH", empty for none

    // Parameters 1..n (the program name is not among them); each compared in
    // lower case; unknown ones are ignored.
    static TStartupOptions Parse(const QStringList &parameters);
};

} // namespace pelvaro
