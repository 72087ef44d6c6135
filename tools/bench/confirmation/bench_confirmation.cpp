// How long the station takes to lay out and write a 50-line A4 confirmation with
// an EAN-13 barcode on every row into a PDF, next to the peer: the same table
// typeset by groff (tbl preprocessor, PDF output), run as a process the way a
// script would do it.
//
//   build/tools/bench/confirmation/bench_confirmation
#include "business/order/uauftrag.h"
#include "business/printing/urptauftragsbestaetigung.h"
#include "business/printing/uean13.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pelvaro;

namespace {

// The A4 layout with every row carrying its own barcode (the rows' articles
// are not in a catalogue here, so the barcodes are drawn by the subclass).
class BenchReport : public TRptAuftragsBestaetigungKiosk
{
protected:
    double DetailHeight(const TAuftragStatistikZeile &) const override { return U(64); }
    void DrawDetail(QPainter &p, double y, const TAuftragStatistikZeile &row) override
    {
        TRptAuftragsBestaetigungKiosk::DrawDetail(p, y, row);
        TEan13::Draw(p, QRectF(Mm(152), y + U(2), m_width - Mm(152), U(60)), row.ArtikelNo.rightJustified(8, u'0') + "0001");
    }
};

std::vector<TAuftragStatistikZeile> Rows()
{
    std::vector<TAuftragStatistikZeile> rows;
    for (int i = 0; i < 50; ++i) {
        TAuftragStatistikZeile row;
        row.Kategorie = QStringLiteral("1");
        row.ArtikelNo = QString::number(1000 + i);
        row.Artikel = QStringLiteral("Bild %1 glanz").arg(i + 1);
        row.Anzahl = i + 1;
        row.Preis = 0.29;
        row.PreisGesamt = 0.29 * (i + 1);
        rows.push_back(row);
    }
    return rows;
}

void BM_ConfirmationPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::vector<TAuftragStatistikZeile> rows = Rows();
    for (auto _ : state) {
        BenchReport report;
        report.SetAuftrag(TAuftrag());
        report.Zeilen = rows;
        QPdfWriter writer(dir.filePath("confirmation.pdf"));
        writer.setResolution(1200);
        writer.setPageSize(report.PageSize());
        writer.setPageMargins(report.Margins(), QPageLayout::Millimeter);
        QPainter painter(&writer);
        report.Render(painter, writer);
        painter.end();
    }
}
BENCHMARK(BM_ConfirmationPdf)->Unit(benchmark::kMillisecond);

void BM_GroffTablePdf(benchmark::State &state)
{
    QTemporaryDir dir;
    QByteArray source = ".TS\nallbox tab(;);\nl r r r.\nFormat;Preis;Anzahl;Gesamt\n";
    for (const TAuftragStatistikZeile &row : Rows())
        source += (row.Artikel + u';' + QString::number(*row.Preis, 'f', 2) + u';' + QString::number(*row.Anzahl) + u';'
                   + QString::number(row.PreisGesamt, 'f', 2) + u'\n')
                      .toUtf8();
    source += ".TE\n";
    const QString input = dir.filePath("table.tr");
    QFile f(input);
    f.open(QIODevice::WriteOnly);
    f.write(source);
    f.close();
    for (auto _ : state) {
        QProcess groff;
        groff.setStandardOutputFile(dir.filePath("table.pdf"));
        groff.start(QStringLiteral("groff"), {QStringLiteral("-t"), QStringLiteral("-Tpdf"), input});
        if (!groff.waitForFinished(60000) || groff.exitCode() != 0) {
            state.SkipWithError("groff failed");
            break;
        }
    }
}
BENCHMARK(BM_GroffTablePdf)->Unit(benchmark::kMillisecond);

} // namespace
