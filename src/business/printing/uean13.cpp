/*
 * Turns twelve digits into an EAN-13 symbol painted as vector shapes. WithCheckDigit and Draw both
 * test the text with IsValidInput first and throw when it fails. Draw hands zint the twelve digits
 * alone and lets it append the thirteenth, so WithCheckDigit is not part of the drawing path. Bars
 * and digits then come from zint's vector lists, painted under one shared scale.
 */
#include "uean13.h"

#include "uzintapi.h"

#include "system/platform/ulazylibrary.h"
#include "system/uexception.h"

#include <QPainter>

#include <algorithm>
#include <memory>
#include <string>
#include <zint.h>

namespace pelvaro::TEan13 {

bool IsValidInput(const QString &twelveDigits)
{
    if (twelveDigits.size() != 12)
        return false;
    // The range test admits ASCII digits only; QChar::isDigit would let other scripts' digits
    // through, which the subtraction of u'0' and toLatin1 cannot handle.
    return std::all_of(twelveDigits.begin(), twelveDigits.end(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString WithCheckDigit(const QString &twelveDigits)
{
    if (!IsValidInput(twelveDigits))
        throw Exception(Format("'%s' is not a 12-digit EAN text", twelveDigits));
    // Weights alternate 1, 3 from the left: 123456789012 gives 26 + 3 x 22 = 92, so the check
    // digit is 8. The outer % 10 turns the 10 of a sum ending in 0 into 0.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelveDigits.at(i).unicode() - u'0') * ((i % 2) ? 3 : 1);
    return twelveDigits + QChar(u'0' + (10 - sum % 10) % 10);
}

void Draw(QPainter &painter, const QRectF &rect, const QString &twelveDigits)
{
    if (!IsValidInput(twelveDigits))
        throw Exception(Format("'%s' is not a 12-digit EAN text", twelveDigits));
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol) {
        const std::string why = ZintLibrary().Error();
        throw Exception(why.empty() ? QStringLiteral("Barcode library out of memory")
                                    : QStringLiteral("Barcode library: ") + QString::fromStdString(why));
    }
    symbol->symbology = BARCODE_EANX;
    symbol->show_hrt = 1;
    const QByteArray data = twelveDigits.toLatin1();
    int result = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                 static_cast<int>(data.size()));
    // Results below ZINT_ERROR are success or warnings, so a mere warning still draws.
    if (result < ZINT_ERROR)
        result = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (result >= ZINT_ERROR || !symbol->vector)
        throw Exception(Format("Barcode %s: %s", twelveDigits, QString::fromLatin1(symbol->errtxt)));

    const zint_vector *v = symbol->vector;
    // The smaller ratio keeps the whole symbol inside: a 100 x 50 symbol in a 300 x 100 rect is
    // scaled by 2, leaving 100 free on the right.
    const double scale = std::min(rect.width() / v->width, rect.height() / v->height);
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next)
        painter.drawRect(QRectF(r->x, r->y, r->width, r->height));
    painter.setPen(Qt::black);
    for (const zint_vector_string *s = v->strings; s; s = s->next) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(std::max(1, int(s->fsize)));
        painter.setFont(font);
        const QString text = QString::fromLatin1(reinterpret_cast<const char *>(s->text), s->length);
        // Without a width from zint the text is measured, which needs the font set on the painter
        // beforehand.
        const double w = s->width > 0 ? s->width : painter.fontMetrics().horizontalAdvance(text);
        double left = s->x - w / 2;
        if (s->halign == 1)
            left = s->x;
        else if (s->halign == 2)
            left = s->x - w;
        painter.drawText(QRectF(left, s->y - s->fsize, w, s->fsize * 1.2), Qt::AlignHCenter | Qt::AlignBottom, text);
    }
    painter.restore();
}

} // namespace pelvaro::TEan13
