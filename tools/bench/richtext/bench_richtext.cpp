// A text area's rich text at the reader's limit: 16 MiB in short paragraphs
// (about 850,000 of "Absatz n"). BM_DrawArea draws it into a 2480 x 800 area
// as the finish does (only the lines the area shows are read and laid out);
// its peer BM_PeerQtPlainArea gives Qt's own document the area's first 200
// lines as plain text and draws them. BM_ReadWhole reads the whole text into a
// document, as the editor opens it; its peer BM_PeerQtPlainWhole is Qt's
// setPlainText of the same characters.
//
//   build/tools/bench/richtext/bench_richtext

#include "gui/skin/uskinfonts.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "plugin/common/model/urtfcodec.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

using namespace pelvaro;

const QString &Rtf()
{
    static const QString text = [] {
        QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ");
        for (int i = 0; rtf.size() < RtfCodec::kMaxLength - 64; ++i)
            rtf += QStringLiteral("Absatz %1\\par\r\n").arg(i);
        return rtf + u'}';
    }();
    return text;
}

QString Plain(int paragraphs)
{
    QString plain;
    for (int i = 0; i < paragraphs; ++i)
        plain += QStringLiteral("Absatz %1\n").arg(i);
    return plain;
}

void Fonts()
{
    static const int fonts = TSkinFonts::Initialize(QStringLiteral(PELVARO_PROGRAM_DIR) + QStringLiteral("/fonts"));
    (void)fonts;
}

void BM_DrawArea(benchmark::State &state)
{
    Fonts();
    const QString &rtf = Rtf();
    QImage bitmap(2480, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        TLayoutEditorTextRenderer renderer;
        renderer.VerticalAlignment = 1; // bottom: the costlier drawing
        renderer.Execute(rtf, bitmap);
        benchmark::DoNotOptimize(bitmap.constBits());
    }
}
BENCHMARK(BM_DrawArea)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerQtPlainArea(benchmark::State &state)
{
    Fonts();
    const QString plain = Plain(200);
    QImage bitmap(2480, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setPlainText(plain);
        document.setTextWidth(bitmap.width());
        bitmap.fill(Qt::white);
        QPainter painter(&bitmap);
        document.drawContents(&painter, QRectF(0, 0, bitmap.width(), bitmap.height()));
    }
}
BENCHMARK(BM_PeerQtPlainArea)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadWhole(benchmark::State &state)
{
    const QString &rtf = Rtf();
    for (auto _ : state) {
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        RtfCodec::Read(rtf, document);
        benchmark::DoNotOptimize(document.characterCount());
    }
}
BENCHMARK(BM_ReadWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PeerQtPlainWhole(benchmark::State &state)
{
    const QString plain = Plain(850000);
    for (auto _ : state) {
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        document.setPlainText(plain);
        benchmark::DoNotOptimize(document.characterCount());
    }
}
BENCHMARK(BM_PeerQtPlainWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
