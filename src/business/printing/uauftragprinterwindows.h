#pragma once

// Prints each picture line on the CUPS queue the dealer assigned to its print
// size, waiting while that queue holds "count" jobs or more.

#include "uauftragprinterabstract.h"

class QPainter;
class QPrinter;

namespace pelvaro {

class TAuftragPrinterWindows : public TAuftragPrinterAbstract
{
public:
    void Print() override;
    void WaitForPrinter() override;

    void SelectPrinter(int width, int height);
    int GetJobCount();
    void PrintFile(const QString &imageFile, int copies);
    static void DrawBitmap(QPainter &canvas, const QRect &rect, const QImage &bitmap);

    const QString &SelectedQueue() const { return m_queue; }

private:
    QString m_queue;
};

} // namespace pelvaro
