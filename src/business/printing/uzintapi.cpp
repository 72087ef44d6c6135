// The functions of libzint that the order confirmation's barcodes call,
// forwarding to the library opened on the first barcode (TLazyLibrary): the
// station starts without loading it. Without the library no symbol is created,
// as when the library runs out of memory, and a symbol given anyway is refused
// with the reason in its error text.
#include "uzintapi.h"

#include "system/platform/ulazylibrary.h"

#include <cstdio>
#include <string>
#include <zint.h>

namespace pelvaro {

TLazyLibrary &ZintLibrary()
{
    // The file name the dynamic loader knows the library by, taken from the
    // library found when the station was configured (it names zint's version).
    static TLazyLibrary library(PELVARO_ZINT_SONAME);
    return library;
}

namespace {

int RefuseWithoutZint(zint_symbol *symbol)
{
    if (symbol) {
        const std::string why = ZintLibrary().Error();
        std::snprintf(symbol->errtxt, sizeof symbol->errtxt, "%s",
                      why.empty() ? "the barcode library cannot be loaded" : why.c_str());
    }
    return ZINT_ERROR_MEMORY;
}

} // namespace
} // namespace pelvaro

// The library's function of that name, looked up once per call site.
#define PELVARO_ZINT_FUNCTION(name) PELVARO_LAZY_FUNCTION(pelvaro::ZintLibrary(), name)

extern "C" {

zint_symbol *ZBarcode_Create(void)
{
    auto *f = PELVARO_ZINT_FUNCTION(ZBarcode_Create);
    return f ? f() : nullptr;
}

void ZBarcode_Delete(zint_symbol *symbol)
{
    if (auto *f = PELVARO_ZINT_FUNCTION(ZBarcode_Delete))
        f(symbol);
}

int ZBarcode_Encode(zint_symbol *symbol, const unsigned char *source, int length)
{
    auto *f = PELVARO_ZINT_FUNCTION(ZBarcode_Encode);
    return f ? f(symbol, source, length) : pelvaro::RefuseWithoutZint(symbol);
}

int ZBarcode_Buffer_Vector(zint_symbol *symbol, int rotate_angle)
{
    auto *f = PELVARO_ZINT_FUNCTION(ZBarcode_Buffer_Vector);
    return f ? f(symbol, rotate_angle) : pelvaro::RefuseWithoutZint(symbol);
}

} // extern "C"

#undef PELVARO_ZINT_FUNCTION
