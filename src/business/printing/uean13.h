#pragma once

// EAN-13 barcodes drawn as vectors (bars from libzint) onto any QPainter. The
// text is the 12 digits without check digit; the check digit is added.

#include <QRectF>
#include <QString>

class QPainter;

namespace pelvaro {

namespace TEan13 {

// True for exactly 12 digits.
bool IsValidInput(const QString &twelveDigits);
// The 13 digits with the check digit.
QString WithCheckDigit(const QString &twelveDigits);
// Draws the barcode with its digits into rect (scaled to fit, keeping the
// symbol's proportions, left aligned). Raises for input that is not 12 digits.
void Draw(QPainter &painter, const QRectF &rect, const QString &twelveDigits);

} // namespace TEan13

} // namespace pelvaro
