// The barcodes on a station without the barcode library: this program builds
// the barcode code again, opening a library file that does not exist.
#include "business/printing/uean13.h"
#include "system/uexception.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstring>
#include <zint.h>

namespace tst_ean13nolibrary {

using namespace pelvaro;

// Drawing a barcode raises with the reason instead of crashing, and draws nothing.
TEST(Ean13WithoutLibrary, DrawingRaisesWithTheReasonAndPaintsNothing)
{
    QImage page(400, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    try {
        TEan13::Draw(painter, QRectF(0, 0, 400, 200), QStringLiteral("120010000010"));
        FAIL() << "a barcode was drawn without the library";
    } catch (const Exception &e) {
        const QString message = ExceptionMessage(e);
        EXPECT_TRUE(message.contains(QStringLiteral(PELVARO_ZINT_SONAME " cannot be loaded"))) << message.toStdString();
    }
    painter.end();
    QImage white(page.size(), page.format());
    white.fill(Qt::white);
    EXPECT_TRUE(page == white);
}

// Each function fails as the library's own failure would: no symbol, and a
// symbol given anyway is refused with the reason in its error text.
TEST(Ean13WithoutLibrary, TheFunctionsFailAsTheLibraryWould)
{
    EXPECT_EQ(ZBarcode_Create(), nullptr);
    ZBarcode_Delete(nullptr);
    struct Case
    {
        const char *name;
        int (*call)(zint_symbol *);
    };
    const Case cases[] = {
        {"encode", [](zint_symbol *s) { return ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>("1"), 1); }},
        {"vector", [](zint_symbol *s) { return ZBarcode_Buffer_Vector(s, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zint_symbol symbol{};
        EXPECT_GE(c.call(&symbol), ZINT_ERROR);
        EXPECT_NE(std::strstr(symbol.errtxt, PELVARO_ZINT_SONAME), nullptr) << symbol.errtxt;
        EXPECT_EQ(symbol.vector, nullptr);
    }
}

} // namespace tst_ean13nolibrary
