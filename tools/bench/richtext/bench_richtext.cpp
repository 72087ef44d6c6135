// A text area's rich text at the reader's limit: 16 MiB in short paragraphs
// (about 850,000 of "Absatz n"). BM_DrawArea draws it into a 2480 x 800 area
// as the finish does (only the lines the area shows are read and laid out);
// its peer BM_PeerQtPlainArea gives Qt's own document the area's first 200
// lines as plain text and draws them. BM_ReadWhole reads the whole text into a
// document, as the editor opens it; its peer BM_PeerQtPlainWhole is Qt's
// setPlainText of the same characters.
//
// Characters without width: one letter and 16 MiB of zero-width spaces (all
// of it would stand on one line, never reaching the area's bottom).
// BM_DrawZeroWidth/0 draws it as the editor shows its area (120 x 50 on the
// screen, laid out at 1200 x 500), /1 as the finish draws it (2480 x 800),
// bottom-aligned; no more than the first quarter MiB of characters is laid
// out. The peer BM_PeerQtPlainZeroWidth gives Qt's document those characters
// as plain text, lays them out at the same size and draws them.
//
// The text editor: BM_EditorOpens opens it on an area holding as many plain
// words as it takes (100,000 characters) until it is shown with the words'
// spelling underlined; BM_EditorRefuses is a tap on an area of 16 MiB of
// words, which the editor refuses. The peer BM_PeerQtEditWithSpelling is a
// QTextEdit given the same 100,000 characters as plain text and shown, its
// words checked by hunspell through a QSyntaxHighlighter.
//
//   build/tools/bench/richtext/bench_richtext

#include "gui/skin/uskinfonts.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/ucomboboxfontrepository.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorfonttoolbox.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "plugin/common/model/urtfcodec.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>
#include <hunspell/hunspell.hxx>

#include <memory>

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

// ---- characters without width ------------------------------------------------

const QString &ZeroWidthRtf()
{
    static const QString text = [] {
        QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 A");
        const QString zeroWidth = QStringLiteral("\\u8203?");
        rtf.reserve(RtfCodec::kMaxLength);
        while (rtf.size() + zeroWidth.size() + 1 <= RtfCodec::kMaxLength)
            rtf += zeroWidth;
        return rtf + u'}';
    }();
    return text;
}

// Arg 0: the editor's area (120 x 50, laid out at 1200 x 500); 1: the finish's (2480 x 800).
void BM_DrawZeroWidth(benchmark::State &state)
{
    Fonts();
    const QString &rtf = ZeroWidthRtf();
    const bool editor = state.range(0) == 0;
    QImage bitmap(editor ? QSize(120, 50) : QSize(2480, 800), QImage::Format_RGB32);
    const QSize layout = editor ? QSize(1200, 500) : bitmap.size();
    for (auto _ : state) {
        TLayoutEditorTextRenderer renderer;
        renderer.VerticalAlignment = 1;
        renderer.Execute(rtf, bitmap, layout.width(), layout.height());
        benchmark::DoNotOptimize(bitmap.constBits());
    }
}
BENCHMARK(BM_DrawZeroWidth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerQtPlainZeroWidth(benchmark::State &state)
{
    Fonts();
    const QString plain = QStringLiteral("A") + QString(RtfCodec::kMaxLaidOutCharacters - 1, QChar(0x200b));
    const bool editor = state.range(0) == 0;
    QImage bitmap(editor ? QSize(120, 50) : QSize(2480, 800), QImage::Format_RGB32);
    const QSize layout = editor ? QSize(1200, 500) : bitmap.size();
    for (auto _ : state) {
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        document.setDocumentMargin(0);
        document.setPlainText(plain);
        document.setTextWidth(layout.width());
        bitmap.fill(Qt::white);
        QPainter painter(&bitmap);
        painter.scale(double(bitmap.width()) / layout.width(), double(bitmap.height()) / layout.height());
        document.drawContents(&painter, QRectF(0, 0, layout.width(), layout.height()));
    }
}
BENCHMARK(BM_PeerQtPlainZeroWidth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the text editor -------------------------------------------------------------

QString Words(qsizetype characters)
{
    static const QStringList words = QStringLiteral("Urlaub Meer Kinder Sand Fotos Abend Hafen Fisch Woche Familie").split(u' ');
    QString text;
    text.reserve(characters + 16);
    for (int i = 0; text.size() < characters; ++i)
        text += words.at(i % words.size()) + u' ';
    text.truncate(characters);
    return text;
}

QString WordsRtf(qsizetype characters)
{
    return QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 ") + Words(characters) + u'}';
}

// A text area of a 300 dpi product (1500 x 600 print pixels), its editor's
// folders and registry in a scratch folder, messages answered OK.
struct EditorSetup
{
    QTemporaryDir dir;
    TPluginProjektPageLayoutTextArea model;
    std::unique_ptr<TPluginTextArea> area;
    EditorSetup()
    {
        qputenv("PELVARO_REGISTRY_FILE", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        TFrmLayoutEditorFontToolbox::SetSpellingFolders(dir.path(), QStringLiteral(PELVARO_PROGRAM_DIR));
        SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrOk); });
        model.Width = 1500;
        model.Height = 600;
        area = std::make_unique<TPluginTextArea>(&model, TAreaRect{0, 0, 150, 60}, TAreaRect{0, 0, 1000, 1000}, QPoint(),
                                                 0, 10);
    }
    ~EditorSetup()
    {
        SetMessageDlgHandler(nullptr);
        TComboboxColorRepository::ReleaseInstance();
        TComboboxFontRepository::ReleaseInstance();
        qunsetenv("PELVARO_REGISTRY_FILE");
    }
};

void BM_EditorOpens(benchmark::State &state)
{
    Fonts();
    EditorSetup setup;
    const QString rtf = ScaleRtfFontSizes(WordsRtf(TFrmLayoutEditorFontToolbox::kMaxEditedCharacters), 300 / 96.0);
    setup.model.Text = rtf;
    setup.area->LoadFromModel(setup.model);
    qsizetype shown = 0;
    for (auto _ : state) {
        if (!TFrmLayoutEditorFontToolbox::CheckTextLength(rtf)) {
            state.SkipWithError("refused");
            break;
        }
        TFrmLayoutEditorFontToolbox box(nullptr);
        box.SetScaleFactor(300 / 96.0);
        box.SetTextArea(setup.area.get());
        box.show();
        QApplication::processEvents();
        QApplication::processEvents();
        shown = box.Editor()->document()->characterCount() - 1;
        state.PauseTiming();
        box.close();
        state.ResumeTiming();
    }
    state.counters["characters"] = static_cast<double>(shown);
}
BENCHMARK(BM_EditorOpens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_EditorRefuses(benchmark::State &state)
{
    EditorSetup setup;
    const QString rtf = WordsRtf(RtfCodec::kMaxLength - 64);
    for (auto _ : state)
        if (TFrmLayoutEditorFontToolbox::CheckTextLength(rtf))
            state.SkipWithError("opened");
}
BENCHMARK(BM_EditorRefuses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Words hunspell does not know underlined, block by block.
class HunspellHighlighter : public QSyntaxHighlighter
{
public:
    HunspellHighlighter(QTextDocument *document, Hunspell *hunspell) : QSyntaxHighlighter(document), m_hunspell(hunspell)
    {
    }

protected:
    void highlightBlock(const QString &text) override
    {
        static const QRegularExpression word(QStringLiteral("\\w+"));
        QTextCharFormat wrong;
        wrong.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!m_hunspell->spell(m.captured().toStdString()))
                setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), wrong);
        }
    }

private:
    Hunspell *m_hunspell;
};

void BM_PeerQtEditWithSpelling(benchmark::State &state)
{
    Fonts();
    Hunspell hunspell("/usr/share/hunspell/de_DE.aff", "/usr/share/hunspell/de_DE.dic");
    const QString text = Words(TFrmLayoutEditorFontToolbox::kMaxEditedCharacters);
    for (auto _ : state) {
        QTextEdit edit;
        edit.setAcceptRichText(false);
        edit.resize(480, 192);
        edit.setPlainText(text);
        HunspellHighlighter highlighter(edit.document(), &hunspell);
        edit.show();
        QApplication::processEvents();
        QApplication::processEvents();
        benchmark::DoNotOptimize(edit.document()->characterCount());
        state.PauseTiming();
        edit.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PeerQtEditWithSpelling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
