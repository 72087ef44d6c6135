#pragma once

// A photo book for the autofill tests: 1000 x 700 print pixels a page, double
// sided, single-page layouts for one and two images of either orientation
// (and one with a text area under its image, one taking a background image),
// and a project of spreads laid out with "Q1".

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace pelvaro {
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
} // namespace pelvaro

namespace pelvaro::test {

std::unique_ptr<TPluginProjektDefinition> AutofillBook(bool withText = false, bool withBackground = false);
// spreads pages laid out with layout (left side of the first, right side of the last disabled).
std::vector<std::unique_ptr<TPluginProjektPageLayout>> AutofillPages(const TPluginProjektDefinition &definition,
                                                                     int spreads, const char *layout = "Q1");
// A single-sided product of 1000 x 1400 print pixels a page, like a calendar:
// a cover layout "C" and a month layout "M", each with that many landscape
// slots side by side.
std::unique_ptr<TPluginProjektDefinition> AutofillCalendar(int slotsPerLayout);
// The same with the cover's slots and the month layouts' slots given as
// orientation letters ("Q" landscape, "H" portrait): the cover "C", the first
// month layout "M", the others "M" and their letters.
std::unique_ptr<TPluginProjektDefinition> AutofillCalendar(const QString &cover, const QStringList &months);
// count pages, the first laid out with "C", the others with "M".
std::vector<std::unique_ptr<TPluginProjektPageLayout>> AutofillCalendarPages(const TPluginProjektDefinition &definition,
                                                                             int count);
// A JPEG of that size and colour.
QString AutofillJpeg(const QString &path, int width, int height, unsigned rgb = 0x808080);
// count JPEGs "img_NN.jpg" in the folder, portrait and landscape by turns
// (1200 x 900 pixels, or that long a side); their names.
QStringList AutofillFolder(const QString &folder, int count, int longSide = 1200);

} // namespace pelvaro::test
