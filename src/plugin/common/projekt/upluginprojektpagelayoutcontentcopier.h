#pragma once

// Carries the pictures and texts of a page's old areas over into its new ones,
// in order: each filled image area (backgrounds aside) gives its picture to the
// next free image area (backgrounds aside), each filled text area its text to
// the next free text area. What finds no place is dropped; other kinds of area
// are never matched.

#include <QList>

namespace pelvaro {

class TPluginProjektPageLayoutArea;

class TPluginProjektPageLayoutContentCopier
{
public:
    static void Execute(const QList<TPluginProjektPageLayoutArea *> &sourceAreas,
                        const QList<TPluginProjektPageLayoutArea *> &targetAreas);
};

} // namespace pelvaro
