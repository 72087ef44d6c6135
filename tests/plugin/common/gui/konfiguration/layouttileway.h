#pragma once

// A layout tile of the design step applied as a customer applies it: a double
// tap on the tile, or a tap on it and "Layout für alle weiteren Seiten
// auswählen" from the list's menu.

#include "gui/skin/upressguard.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/ufraimagepreview.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace pelvaro::test {

enum class LayoutWay { DoubleTap, AllFurtherPages };

inline ::testing::AssertionResult ApplyLayoutTile(TFraPluginKonfiguration &design, TFraImagePreview &tile,
                                                  LayoutWay way)
{
    TPressGuard::Reset(); // the customer taps once the screen has settled
    if (way == LayoutWay::DoubleTap) {
        QTest::mouseDClick(tile.imgPreview, Qt::LeftButton);
    } else {
        QTest::mouseClick(tile.imgPreview, Qt::LeftButton);
        auto *entry = design.FraLayoutLst->findChild<QAction *>(QStringLiteral("mnuPopupSelectRemainingPages"));
        if (!entry)
            return ::testing::AssertionFailure() << "the layout list has no \"all further pages\" entry";
        if (!entry->isEnabled())
            return ::testing::AssertionFailure() << "\"all further pages\" is greyed out";
        entry->trigger();
    }
    QApplication::processEvents();
    return ::testing::AssertionSuccess();
}

} // namespace pelvaro::test
