// The viewer and the editor on a 6000 x 4000 photo-like JPEG with camera EXIF,
// next to ImageMagick's convert doing the same work file to file: opening to
// the first paint against "convert in.jpg -resize <shown size> out.bmp", and
// each effect, the quarter turn and a crop on the open picture until painted
// against "convert in.jpg <operation> out.jpg", convert with the station's
// limits and threads. Peak memory of both is reported. File to file, the
// effects run against vips where it is strongest, each side writing JPEG
// quality 90 with the photo's 4:2:0 sampling and its EXIF (the counters
// "components" and "sampling" show what each wrote), the station's time split
// into decode, effect and encode. From the effect's button to the painted
// editor (TapToPaint) blur, invert and grey are timed beside the same vips
// effects from and to vips' own uncompressed file (PeerToolCase/...Raw), as
// the editor holds the picture decoded. The editor's effects on the open
// picture against convert and the library's own blur and swirl are long
// cases (PELVARO_BENCH_LONG=1).
//
//   build/tools/bench/imageeditor/bench_imageeditor
//   PELVARO_BENCH_LONG=1 build/tools/bench/imageeditor/bench_imageeditor --benchmark_filter='EditorCase|PeerCase'

#include "business/catalogue/uartikel.h"
#include "gui/imaging/ufrmimageeditor.h"
#include "gui/imaging/uimagefilter.h"
#include "gui/uinputquery.h"
#include "gui/umessagedlg.h"
#include "system/image/uimagelibrary.h"
#include "system/image/udecodedimageprivate.h"

#include "../benchlong.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace pelvaro;

namespace {

struct Photo
{
    QTemporaryDir dir;
    QString file;

    Photo()
    {
        QImage photo(6000, 4000, QImage::Format_RGB32);
        QRandomGenerator random(5);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                const int n = static_cast<int>(random.bounded(12u));
                line[x] = qRgb((x / 24 + n) & 255, (y / 16 + n) & 255, ((x + y) / 40 + n) & 255);
            }
        }
        file = dir.filePath(QStringLiteral("photo.jpg"));
        photo.save(file, "JPEG", 92);
        QProcess::execute(QStringLiteral("exiv2"),
                          {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Pelvaro Optics"),
                           QStringLiteral("-M"), QStringLiteral("set Exif.Image.Model Bench 24"), QStringLiteral("-M"),
                           QStringLiteral("set Exif.Photo.DateTimeOriginal 2026:12:14 11:00:00"), file});
    }

    static Photo &Get()
    {
        static Photo p;
        return p;
    }
};

long PeakKb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// convert under /usr/bin/time, which reports convert's own peak (a child of
// this process would count this process's pages from before its exec).
double g_peerPeakMiB = 0;

void RunConvert(benchmark::State &state, const QStringList &operation, const QString &out)
{
    // The same limits and threads as the station's image library.
    const ImageLibrary::Limits limits = ImageLibrary::ResourceLimits();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("%M"),
                                                         QStringLiteral("/usr/bin/convert"), QStringLiteral("-limit"),
                                                         QStringLiteral("thread"), QString::number(limits.threads),
                                                         QStringLiteral("-limit"), QStringLiteral("memory"),
                                                         QString::number(limits.memoryBytes), QStringLiteral("-limit"),
                                                         QStringLiteral("map"), QString::number(limits.mapBytes),
                                                         Photo::Get().file}
                                                 + operation + QStringList{out});
    p.waitForFinished(-1);
    const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
    if (p.exitCode() != 0) {
        state.SkipWithError(lines.join('\n').constData());
        return;
    }
    g_peerPeakMiB = std::max(g_peerPeakMiB, lines.last().toDouble() / 1024.0);
}

void BM_OpenToFirstPaint(benchmark::State &state)
{
    Photo::Get();
    for (auto _ : state) {
        TFrmImageViewer viewer;
        viewer.Load(Photo::Get().file);
        viewer.show();
        viewer.PaintBox1->repaint();
        QApplication::processEvents();
    }
    state.counters["peak_rss_MiB"] = PeakKb(RUSAGE_SELF) / 1024.0;
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

// The full-screen editor as the cart opens it: the window over the screen,
// the picture fitted beside the tool bar, until painted (from the copy decoded
// to the size shown; the picture in full follows in the background).
void BM_EditorOpenFullScreen(benchmark::State &state)
{
    TArtikel article;
    article.Number = QStringLiteral("1001");
    QSize shown;
    // Untimed: the photo, and a first opening that loads the decoders.
    TFrmImageEditor().Open(Photo::Get().file, article);
    QThreadPool::globalInstance()->waitForDone();
    for (auto _ : state) {
        auto editor = std::make_unique<TFrmImageEditor>();
        editor->Open(Photo::Get().file, article);
        editor->show();
        editor->PaintBox1->repaint();
        QApplication::processEvents();
        shown = editor->ScaledImage().size();
        // The picture in full is decoded in the background after the first
        // paint; it ends, and the window closes, before the next opening (or
        // the peer) is timed.
        state.PauseTiming();
        editor->Image();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["shown_w"] = shown.width();
    state.counters["shown_h"] = shown.height();
}
BENCHMARK(BM_EditorOpenFullScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: a plain QLabel over the screen showing the same picture at the size the
// editor shows it, decoded by Qt's reader straight to that size.
void BM_PeerQLabelScaled(benchmark::State &state)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Untimed, as for the editor: the photo and a first read loading the decoder.
    QImageReader(Photo::Get().file).read();
    for (auto _ : state) {
        QImageReader reader(Photo::Get().file);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // The editor's fit: the screen less its tool column and status line.
        const QSize box(screen.width() - 260, screen.height() - 80);
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
        QLabel label;
        label.setAlignment(Qt::AlignCenter);
        label.setPixmap(QPixmap::fromImage(reader.read()));
        label.setGeometry(QRect(QPoint(0, 0), screen));
        label.show();
        label.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PeerQLabelScaled)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeerConvertResize(benchmark::State &state)
{
    QTemporaryDir out;
    for (auto _ : state)
        RunConvert(state, {QStringLiteral("-resize"), QStringLiteral("763x508")}, out.filePath(QStringLiteral("out.bmp")));
    state.counters["peak_rss_MiB"] = g_peerPeakMiB;
}
BENCHMARK(BM_PeerConvertResize)->Unit(benchmark::kMillisecond)->Iterations(3);

// Processor time of the whole process (all its threads).
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One operation of the editor on the open picture, until painted.
void EditorCase(benchmark::State &state, const char *action)
{
    SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrOk); });
    SetInputQueryHandler([](const QString &, const QString &, QString &value) {
        value = QStringLiteral("90"); // the swirl's degrees
        return true;
    });
    TFrmImageEditor editor;
    TArtikel article;
    editor.Open(Photo::Get().file, article);
    editor.show();
    double cpu = 0;
    double before = ProcessCpuSeconds();
    for (auto _ : state) {
        if (auto *a = editor.findChild<QAction *>(QString::fromLatin1(action)))
            a->trigger();
        else if (auto *b = editor.findChild<QAbstractButton *>(QString::fromLatin1(action)))
            b->click();
        editor.PaintBox1->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        cpu += ProcessCpuSeconds() - before;
        editor.Open(Photo::Get().file, article); // the file as stored, with its first frame
        before = ProcessCpuSeconds();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = PeakKb(RUSAGE_SELF) / 1024.0;
    state.counters["process_cpu_s"] = cpu / double(state.iterations());
}

// From the effect's button to the painted editor: the editor full screen on
// the photo, its picture in full decoded (as it is by the time the customer
// has looked at the picture and chosen an effect), the menu item triggered,
// until the paint box has painted the result. Besides the wall time the
// counters give the process's processor time.
void TapToPaint(benchmark::State &state, const char *action)
{
    SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrOk); });
    TArtikel article;
    TFrmImageEditor editor;
    auto reopen = [&] {
        editor.Open(Photo::Get().file, article);
        editor.Image(); // the decode ahead has ended
        editor.PaintBox1->repaint();
        QApplication::processEvents();
    };
    editor.show();
    reopen();
    QAction *item = editor.findChild<QAction *>(QString::fromLatin1(action));
    if (!item) {
        state.SkipWithError("no such menu item");
        return;
    }
    double cpu = 0;
    QSize shown;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        item->trigger();
        editor.PaintBox1->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        cpu += ProcessCpuSeconds() - before;
        if (!editor.EffectsApplied())
            state.SkipWithError("the effect was not applied");
        shown = editor.ScaledImage().size();
        reopen();
        state.ResumeTiming();
    }
    state.counters["process_cpu_s"] = cpu / double(state.iterations());
    state.counters["shown_w"] = shown.width();
    state.counters["shown_h"] = shown.height();
}

void PeerCase(benchmark::State &state, const QStringList &operation)
{
    QTemporaryDir out;
    for (auto _ : state)
        RunConvert(state, operation, out.filePath(QStringLiteral("out.jpg")));
    state.counters["peak_rss_MiB"] = g_peerPeakMiB;
}

// The library's own effect on the decoded picture (no decode, no encode), with
// the processor time of the whole process beside the wall time.
void LibraryCase(benchmark::State &state, void (*effect)(ImageLibrary::TDecodedImage &))
{
    double cpu = 0;
    Photo::Get();
    for (auto _ : state) {
        state.PauseTiming();
        // Read anew, as the editor holds it: pixels of its own, not shared
        // with a copy (the first change of a shared picture copies its pixels).
        ImageLibrary::TDecodedImage work = ImageLibrary::TDecodedImage::Read(Photo::Get().file);
        const double before = ProcessCpuSeconds();
        state.ResumeTiming();
        effect(work);
        state.PauseTiming();
        cpu += ProcessCpuSeconds() - before;
        state.ResumeTiming();
    }
    state.counters["process_cpu_s"] = cpu / double(state.iterations());
}
// What a JPEG file's frame says: components, and the first one's sampling
// factors as h * 10 + v (22 for 4:2:0, 11 for none).
struct JpegFrameFacts
{
    int components = 0;
    int sampling = 0;
    bool exif = false; // an EXIF segment before the frame
};

JpegFrameFacts FrameOf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.read(1 << 20);
    JpegFrameFacts facts;
    qsizetype at = 2;
    while (at + 10 < b.size() && uchar(b[at]) == 0xFF) {
        const int code = uchar(b[at + 1]);
        const int length = (uchar(b[at + 2]) << 8) | uchar(b[at + 3]);
        if (code == 0xE1 && b.mid(at + 4, 6) == QByteArray("Exif\0\0", 6))
            facts.exif = true;
        if (code == 0xC0 || code == 0xC1 || code == 0xC2) {
            const int factors = uchar(b[at + 11]);
            facts.components = uchar(b[at + 9]);
            facts.sampling = (factors >> 4) * 10 + (factors & 15);
            return facts;
        }
        at += 2 + length;
    }
    return facts;
}

// Both sides write what they made the same way: the counters show it.
void ReportFrame(benchmark::State &state, const QString &file)
{
    const JpegFrameFacts facts = FrameOf(file);
    state.counters["components"] = facts.components;
    state.counters["sampling"] = facts.sampling;
    state.counters["exif"] = facts.exif ? 1 : 0;
}

// File to file on both sides (decode, effect, encode as JPEG quality 90): the
// station's effect as the editor runs it, against vips where it is strongest
// (invert, grey, blur) and convert for the others.
void FileCase(benchmark::State &state, void (*effect)(ImageLibrary::TDecodedImage &))
{
    QTemporaryDir out;
    double cpu = 0;
    Photo::Get(); // made once, untimed: the first case run would count its making
    // Wall time of each stage: decode (into the picture), effect, encode and write.
    double readMs = 0, effectMs = 0, saveMs = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        ImageLibrary::TDecodedImage image = ImageLibrary::TDecodedImage::Read(Photo::Get().file);
        const qint64 read = clock.nsecsElapsed();
        effect(image);
        const qint64 effected = clock.nsecsElapsed();
        ImageLibrary::SaveImage(image, out.filePath(QStringLiteral("out.jpg")), 90);
        const qint64 saved = clock.nsecsElapsed();
        cpu += ProcessCpuSeconds() - before;
        readMs += read / 1e6;
        effectMs += (effected - read) / 1e6;
        saveMs += (saved - effected) / 1e6;
    }
    state.counters["process_cpu_s"] = cpu / double(state.iterations());
    state.counters["read_ms"] = readMs / double(state.iterations());
    state.counters["effect_ms"] = effectMs / double(state.iterations());
    state.counters["save_ms"] = saveMs / double(state.iterations());
    ReportFrame(state, out.filePath(QStringLiteral("out.jpg")));
}

// The same through the image library's own JPEG coder (the path before JPEG
// files were decoded and encoded straight with libjpeg), for comparison.
void FileCaseLibraryCoder(benchmark::State &state, void (*effect)(ImageLibrary::TDecodedImage &))
{
    ImageLibrary::SetDirectJpeg(false);
    FileCase(state, effect);
    ImageLibrary::SetDirectJpeg(true);
}

void PeerToolCase(benchmark::State &state, const QStringList &command)
{
    QTemporaryDir out;
    Photo::Get();
    for (auto _ : state) {
        // The placeholders stand alone as arguments; only whole arguments are
        // replaced (a path may contain the letters too, a temp folder's random name).
        const bool vips = command.first() == QLatin1String("vips");
        QStringList args;
        for (const QString &arg : command.mid(1)) {
            if (arg == QLatin1String("INV") || arg == QLatin1String("OUTV")) {
                // vips' own uncompressed format on both ends: the effect without decode and encode.
                const QString raw = QString(Photo::Get().file).replace(QStringLiteral(".jpg"), QStringLiteral(".v"));
                if (!QFile::exists(raw))
                    QProcess::execute(QStringLiteral("vips"), {QStringLiteral("copy"), Photo::Get().file, raw});
                args << (arg == QLatin1String("INV") ? raw : out.filePath(QStringLiteral("out.v")));
            } else if (arg == QLatin1String("IN")) {
                args << Photo::Get().file;
            } else if (arg == QLatin1String("OUT")) {
                // The station keeps the sampling the photo was read with (4:2:0 from
                // the camera, as the library's encoder does); vips would drop it at
                // quality 90 and code twice the chroma.
                args << out.filePath(vips ? QStringLiteral("out.jpg[Q=90,subsample-mode=on]") : QStringLiteral("out.jpg"));
            } else {
                args << arg;
            }
        }
        QProcess p;
        p.start(command.first(), args);
        p.waitForFinished(-1);
        if (p.exitCode() != 0) {
            state.SkipWithError(p.readAllStandardError().constData());
            break;
        }
    }
    if (QFile::exists(out.filePath(QStringLiteral("out.jpg"))))
        ReportFrame(state, out.filePath(QStringLiteral("out.jpg")));
}

BENCHMARK_CAPTURE(FileCase, Invert, [](ImageLibrary::TDecodedImage &i) { TImageFilter().Invert(i); })
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(PeerToolCase, Invert, QStringList{"vips", "invert", "IN", "OUT"})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(FileCase, Grey, [](ImageLibrary::TDecodedImage &i) { TImageFilter().Grey(i); })
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(FileCaseLibraryCoder, Invert, [](ImageLibrary::TDecodedImage &i) { TImageFilter().Invert(i); })
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(FileCaseLibraryCoder, Grey, [](ImageLibrary::TDecodedImage &i) { TImageFilter().Grey(i); })
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(PeerToolCase, Grey, QStringList{"vips", "colourspace", "IN", "OUT", "b-w"})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(FileCase, Sepia, [](ImageLibrary::TDecodedImage &i) { TImageFilter().Sepia(i); })
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(PeerToolCase, Sepia, QStringList{"convert", "IN", "-sepia-tone", "80%", "-quality", "90", "OUT"})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(FileCase, Blur, [](ImageLibrary::TDecodedImage &i) { i.GaussianBlur(3); })
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(PeerToolCase, Blur, QStringList{"vips", "gaussblur", "IN", "OUT", "3"})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(TapToPaint, Blur, "mnuToolsSoften")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(TapToPaint, Invert, "mnuToolsColorInvert")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(TapToPaint, Grey, "mnuToolsColorBlackWhite")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(FileCase, Swirl, [](ImageLibrary::TDecodedImage &i) { i.Swirl(90); })
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(PeerToolCase, Swirl, QStringList{"convert", "-limit", "thread", "2", "IN", "-swirl", "90", "-quality", "90", "OUT"})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The effects alone, on the decoded picture (no decode, no encode), against
// vips from and to its own uncompressed format; and decode plus encode alone.
BENCHMARK_CAPTURE(LibraryCase, Invert, [](ImageLibrary::TDecodedImage &i) { TImageFilter().Invert(i); })
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(PeerToolCase, InvertRaw, QStringList{"vips", "invert", "INV", "OUTV"})
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(LibraryCase, Grey, [](ImageLibrary::TDecodedImage &i) { TImageFilter().Grey(i); })
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(PeerToolCase, GreyRaw, QStringList{"vips", "colourspace", "INV", "OUTV", "b-w"})
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(LibraryCase, Blur, [](ImageLibrary::TDecodedImage &i) { i.GaussianBlur(3); })
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(PeerToolCase, BlurRaw, QStringList{"vips", "gaussblur", "INV", "OUTV", "3"})
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(FileCase, DecodeEncode, [](ImageLibrary::TDecodedImage &) {})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(PeerToolCase, DecodeEncode, QStringList{"vips", "copy", "IN", "OUT"})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The long cases (PELVARO_BENCH_LONG=1): the library's own blur and swirl on
// the decoded picture, and each effect, the quarter turn and the crop on the
// open picture until painted against convert doing it file to file.
PELVARO_LONG_BENCHMARKS
{
    const auto library = [](const char *name, void (*effect)(ImageLibrary::TDecodedImage &)) {
        benchmark::RegisterBenchmark(name, [effect](benchmark::State &state) { LibraryCase(state, effect); })
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    };
    library("LibraryCase/LibraryBlur", [](ImageLibrary::TDecodedImage &i) { i.Blur(0, 3); });
    library("LibraryCase/Swirl", [](ImageLibrary::TDecodedImage &i) { i.Swirl(90); });
    const auto editor = [](const char *name, const char *action, int iterations) {
        benchmark::RegisterBenchmark(name, [action](benchmark::State &state) { EditorCase(state, action); })
            ->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    const auto peer = [](const char *name, const QStringList &operation) {
        benchmark::RegisterBenchmark(name, [operation](benchmark::State &state) { PeerCase(state, operation); })
            ->Unit(benchmark::kMillisecond)->Iterations(2);
    };
    editor("EditorCase/Swirl", "mnuToolsColorSwirl", 1);
    editor("EditorCase/Blur", "mnuToolsSoften", 2);
    peer("PeerCase/Blur", {"-blur", "0x3"});
    editor("EditorCase/Sharpen", "mnuToolsSharpen", 2);
    peer("PeerCase/Sharpen", {"-unsharp", "0x1+1+0.05"});
    editor("EditorCase/Oil", "mnuToolsPaintOil", 2);
    peer("PeerCase/Oil", {"-paint", "4"});
    editor("EditorCase/Charcoal", "mnuToolsPaintCharcoal", 2);
    peer("PeerCase/Charcoal", {"-charcoal", "0x4"});
    editor("EditorCase/Rotate", "btnRotate", 2);
    peer("PeerCase/Rotate", {"-rotate", "90"});
    editor("EditorCase/Crop", "btnCut", 2);
    peer("PeerCase/Crop", {"-crop", "5994x3996+3+2", "+repage"});
};

} // namespace
