/*
 * Converts centimetre sizes to print pixels in place, turns them upright and back, and parses them
 * from text. Because the conversion overwrites its input, a second call would scale pixels as if
 * they were centimetres. The print resolution comes from a process-wide provider shared by all
 * sizes.
 */
#include "uimagesize.h"

#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <mutex>
#include <utility>

namespace pelvaro {

namespace {
std::mutex g_dpiMutex;
std::function<int()> g_dpiProvider;

int toPixel(int cm, int dpi)
{
    // 10 cm at 300 dpi gives 1181.1, so 1181 pixels.
    const double inches = static_cast<double>(cm) / 2.54;
    return static_cast<int>(Numbers::RoundHalfEven(inches * dpi));
}
} // namespace

void TImageSize::CmToPixel()
{
    CmToPixel(PrintDpi());
}

void TImageSize::CmToPixel(int dpi)
{
    m_width = toPixel(m_width, dpi);
    m_height = toPixel(m_height, dpi);
}

void TImageSize::MakePortrait()
{
    // A square stays as it is and leaves the swapped flag untouched.
    if (m_width > m_height)
        Swap();
}

void TImageSize::RestoreOrientation()
{
    if (m_swapped) {
        Swap();
        // Cleared last, because Swap itself sets the flag.
        m_swapped = false;
    }
}

void TImageSize::Swap()
{
    std::swap(m_width, m_height);
    m_swapped = true;
}

int TImageSize::PrintDpi()
{
    // Called on a copy after the lock is released, so a provider that calls back into these
    // functions cannot deadlock.
    std::function<int()> provider;
    {
        std::lock_guard lock(g_dpiMutex);
        provider = g_dpiProvider;
    }
    return provider ? provider() : kDefaultPrintDpi;
}

void TImageSize::SetPrintDpiProvider(std::function<int()> provider)
{
    std::lock_guard lock(g_dpiMutex);
    g_dpiProvider = std::move(provider);
}

void TImageSize::Assign(const TImageSize &other)
{
    m_width = other.m_width;
    m_height = other.m_height;
}

TImageSize TImageSize::CreateFromRect(const QRect &rect)
{
    return TImageSize(rect.width(), rect.height());
}

TImageSize TImageSize::CreateFromString(const QString &text)
{
    const QString cls = QStringLiteral("TImageSize");
    const qsizetype x = text.indexOf(u'x');
    if (x < 0)
        throw EConvertError(Format("%s.Create: WidthHeightString %s does not contain 'x'", cls, text));
    bool ok = false;
    const int width = text.left(x).toInt(&ok);
    if (!ok)
        throw EConvertError(Format("%s.Create: WidthHeighString %s - width could not be parsed", cls, text));
    // "640x480x2" fails here, since "480x2" is no integer.
    const int height = text.mid(x + 1).toInt(&ok);
    if (!ok)
        throw EConvertError(Format("%s.Create: WidthHeighString %s - height could not be parsed", cls, text));
    return TImageSize(width, height);
}

} // namespace pelvaro
