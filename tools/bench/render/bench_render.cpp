// Print files against the tools a lab would script: one cut of a 12, 24 and
// 50 MP JPEG to a 3000 x 2000 print piece per resize method ("imagemagick",
// "stretchblt", "bitmap32") next to "convert -filter Lanczos|Box|Triangle
// -resize 3000x2000!" and "vips resize" with the same kernel, all decoding and
// encoding JPEG; and a book at 300 dpi (a 12 MP photo and a text per page, a
// border on every second page, a spread background on every third spread)
// through both page processors. The composed book (12, 24 and 48 pages) is measured against
// the same pages composed in this process with Qt on a thread pool, the page
// and spread backgrounds read once a render as the station reads them (the
// photo decoded by libjpeg at Qt's reader's reduced scale and checked in that
// decode, as the station checks it: less work than a filter from the whole
// picture, so the floor; BM_PeerCompositeBook); every book run is a
// customer's first finish, no picture known to be whole before it; the
// composed book of 12 and 48 pages also as a customer makes it, a photo of
// its own on every page, beside that floor and beside the peer of the same
// algorithm, whose photo libvips decodes whole and resizes with Lanczos-3 in
// this process (BM_BookDistinctPhotos, BM_PeerCompositeBookDistinctPhotos,
// BM_PeerLanczosBookDistinctPhotos; the vips program started a page is the
// long case BM_PeerLanczosToolBookDistinctPhotos); cpu_s counts the processor seconds of
// every thread and tool on each side; the 24-page book also against a convert
// script and a vips pipeline per page, which start a process a step and so
// hide the station's own cost. Threads: the station's image-library limit for
// the single cuts; the books use the cores (files: print files delivered,
// the same for every run). Peak memory of each side is reported (the
// command-line peers' from /usr/bin/time).
//
//   build/tools/bench/render/bench_render
//   (--benchmark_filter='/12/' and so on runs one size, ours beside the peers;
//    --benchmark_filter='Book' the books; pin with taskset -c to compare loaded runs;
//    --benchmark_filter=LargestPicture the largest picture the station admits, an
//    8192² PNG, on each of four pages beside libvips' Lanczos-3 in this process;
//    --benchmark_filter=Tiff a book of 12 MP TIFFs and the largest TIFF's book;
//    --benchmark_filter=MixedBook a TIFF, a PNG, a JPEG and a CMYK JPEG, the largest of each)
// PELVARO_BENCH_LONG=1 adds the long cases: convert's Box and Triangle cuts,
// the cut book of 48 pages, the composed books with Qt's smooth scaling
// (BM_Book/2/...), and the convert and vips books:
//   PELVARO_BENCH_LONG=1 build/tools/bench/render/bench_render --benchmark_filter='Book/[01]/24|PeerConvertBook'

#include "gui/skin/uskinfonts.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/render/ulayoutcutter.h"
#include "plugin/common/render/upluginprojektrenderer.h"
#include "system/image/uimagelibrary.h"
#include "../benchlargepng.h"
#include "../benchlong.h"
#include "../benchmemory.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <benchmark/benchmark.h>
#include <csetjmp>
#include <cstdio>
#include <vector>
#include <cstring>

#include <sys/resource.h>
#include <tiffio.h>

// jpeglib.h needs the standard types first.
#include <jpeglib.h>

// libvips' headers (through gio) name a member as Qt's keyword macro.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")


using namespace pelvaro;

namespace {

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A photo-like JPEG of about the given megapixels (3:2), made once.
QString Photo(int megapixels)
{
    const QString file = Folder().filePath(QStringLiteral("photo%1.jpg").arg(megapixels));
    if (QFile::exists(file))
        return file;
    const int h = static_cast<int>(std::sqrt(megapixels * 1e6 / 1.5));
    const int w = h * 3 / 2;
    QImage photo(w, h, QImage::Format_RGB32);
    QRandomGenerator random(megapixels);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = static_cast<int>(random.bounded(12u));
            line[x] = qRgb((x / 24 + n) & 255, (y / 16 + n) & 255, ((x + y) / 40 + n) & 255);
        }
    }
    photo.save(file, "JPEG", 92);
    return file;
}

double g_peerPeakMiB = 0;

// Processor seconds (user and system, all threads) of this process and of
// the processes it has waited for, so that a peer run as processes counts
// its tools' time too.
double ProcessorSeconds()
{
    const auto seconds = [](const rusage &usage) {
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self) + seconds(children);
}

// Runs a tool under /usr/bin/time, keeping its own peak memory.
void RunTool(benchmark::State &state, const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("%M"), program} + args);
    p.waitForFinished(-1);
    const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
    if (p.exitCode() != 0) {
        state.SkipWithError(lines.join('\n').constData());
        return;
    }
    g_peerPeakMiB = std::max(g_peerPeakMiB, lines.last().toDouble() / 1024.0);
}

QStringList ConvertLimits()
{
    const ImageLibrary::Limits limits = ImageLibrary::ResourceLimits();
    return {QStringLiteral("-limit"), QStringLiteral("thread"), QString::number(limits.threads),
            QStringLiteral("-limit"), QStringLiteral("memory"), QString::number(limits.memoryBytes),
            QStringLiteral("-limit"), QStringLiteral("map"), QString::number(limits.mapBytes)};
}

QString VipsThreads()
{
    return QStringLiteral("--vips-concurrency=%1").arg(ImageLibrary::ResourceLimits().threads);
}

const TImageResizeProcessor kMethods[] = {TImageResizeProcessor::ImageMagick, TImageResizeProcessor::StretchBlt,
                                          TImageResizeProcessor::Bitmap32};
const char *const kFilters[] = {"Lanczos", "Box", "Triangle"};
const char *const kKernels[] = {"lanczos3", "linear", "linear"};

void BM_Cut(benchmark::State &state)
{
    const QString photo = Photo(static_cast<int>(state.range(0)));
    const QString out = Folder().filePath(QStringLiteral("cut.jpg"));
    bench::ResetPeakMemory();
    for (auto _ : state) {
        TLayoutCutter cutter;
        cutter.ResizeProcessor = kMethods[state.range(1)];
        cutter.SourceFilename = photo;
        cutter.DestFilename = out;
        cutter.Size = QSize(3000, 2000);
        cutter.ImageArea = QRect(0, 0, 3000, 2000);
        cutter.Execute();
    }
    state.counters["peak_rss_MiB"] = bench::PeakMemoryMiB();
}

void BM_PeerConvertCut(benchmark::State &state)
{
    const QString photo = Photo(static_cast<int>(state.range(0)));
    g_peerPeakMiB = 0;
    for (auto _ : state)
        RunTool(state, QStringLiteral("/usr/bin/convert"),
                ConvertLimits() + QStringList{photo, QStringLiteral("-filter"), QString::fromLatin1(kFilters[state.range(1)]),
                                              QStringLiteral("-resize"), QStringLiteral("3000x2000!"),
                                              QStringLiteral("-quality"), QStringLiteral("90"),
                                              Folder().filePath(QStringLiteral("peer.jpg"))});
    state.counters["peak_rss_MiB"] = g_peerPeakMiB;
}

void BM_PeerVipsCut(benchmark::State &state)
{
    const int mp = static_cast<int>(state.range(0));
    const QString photo = Photo(mp);
    const QSize size = ImageLibrary::PingSize(photo);
    g_peerPeakMiB = 0;
    for (auto _ : state)
        RunTool(state, QStringLiteral("/usr/bin/vips"),
                {VipsThreads(), QStringLiteral("resize"), photo,
                 Folder().filePath(QStringLiteral("vips.jpg[Q=90]")), QString::number(3000.0 / size.width(), 'f', 6),
                 QStringLiteral("--vscale"), QString::number(2000.0 / size.height(), 'f', 6), QStringLiteral("--kernel"),
                 QString::fromLatin1(kKernels[state.range(1)])});
    state.counters["peak_rss_MiB"] = g_peerPeakMiB;
}

void CutArgs(benchmark::internal::Benchmark *b)
{
    for (int mp : {12, 24, 50})
        for (int method = 0; method < 3; ++method)
            b->Args({mp, method});
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

// convert's own kernel, Lanczos, beside "imagemagick"; its Box and Triangle
// (beside "stretchblt" and "bitmap32", whose peer is vips) are long cases.
void ConvertCutArgs(benchmark::internal::Benchmark *b)
{
    for (int mp : {12, 24, 50})
        b->Args({mp, 0});
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_Cut)->Apply(CutArgs);
BENCHMARK(BM_PeerConvertCut)->Apply(ConvertCutArgs);
BENCHMARK(BM_PeerVipsCut)->Apply(CutArgs);
PELVARO_LONG_BENCHMARKS
{
    auto *convert = benchmark::RegisterBenchmark("BM_PeerConvertCut", BM_PeerConvertCut);
    for (int mp : {12, 24, 50})
        for (int method = 1; method < 3; ++method)
            convert->Args({mp, method});
    convert->Unit(benchmark::kMillisecond)->Iterations(3);
};

// ---- the book ----------------------------------------------------------------

constexpr int kPages = 24; // the command-line peers' book
constexpr int kPageW = 3508; // A4 landscape at 300 dpi
constexpr int kPageH = 2480;
const QRect kPhotoArea(300, 300, 2400, 1800);
const QRect kTextArea(300, 2150, 2900, 250);

struct Book
{
    QString folder;
    QString background;
    QString spread;
    TImageBorderRepository borders{QStringLiteral("/nonexistent")};

    Book()
    {
        folder = Folder().filePath(QStringLiteral("book"));
        QDir().mkpath(folder);
        QImage bg(kPageW, kPageH, QImage::Format_RGB32);
        bg.fill(qRgb(235, 228, 210));
        background = folder + QStringLiteral("/bg.jpg");
        bg.save(background, "JPEG", 90);
        QImage sp(kPageW, kPageH, QImage::Format_RGB32);
        sp.fill(qRgb(200, 215, 235));
        spread = folder + QStringLiteral("/half.jpg");
        sp.save(spread, "JPEG", 90);
        auto border = std::make_unique<TImageBorder>();
        border->Id = QStringLiteral("Gold");
        border->BaseDirectory = QStringLiteral(PELVARO_SOURCE_DIR "/data/borders/frames/");
        border->ColorSupport = false;
        borders.AddBorder(std::move(border));
    }
    static Book &Get()
    {
        static Book b;
        return b;
    }
};

// Distinct photo-like JPEGs of 12 MP, one a page, as a customer's book has
// them: the photo shifted and tinted by its number, made once on the pool.
QStringList Photos(int count)
{
    static QStringList made;
    if (made.size() >= count)
        return made.mid(0, count);
    const QImage base(Photo(12));
    const QString folder = Folder().filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << folder + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    QThreadPool pool;
    for (int i = made.size(); i < count; ++i)
        pool.start([&base, &files, i] {
            QImage photo(base.size(), QImage::Format_RGB32);
            const int shift = (i * 373) % base.width();
            QPainter painter(&photo);
            painter.drawImage(QPoint(-shift, 0), base);
            painter.drawImage(QPoint(base.width() - shift, 0), base);
            painter.fillRect(photo.rect(), QColor::fromHsv((i * 47) % 360, 255, 255, 40));
            painter.end();
            photo.save(files[i], "JPEG", 92);
        });
    pool.waitForDone();
    made = files;
    return files;
}

const QString kRtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs150 Sommer am See \\'96 Seite\\par}");

// An empty A4 spread of the book, both pages on the book's background.
std::unique_ptr<TPluginProjektPageLayout> SpreadLayout(const QString &id)
{
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->Id = id;
    layout->Directory = Book::Get().folder;
    layout->PageWidth = kPageW;
    layout->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    for (const auto &side : layout->Sides) {
        side->Enabled = true;
        side->LayoutId = layout->Id;
        side->Background.Id = QStringLiteral("bg");
        side->Background.FileName = QStringLiteral("bg.jpg");
    }
    return layout;
}

// The book's spreads; with photos, page n shows photos[n], else every page the one photo.
std::vector<std::unique_ptr<TPluginProjektPageLayout>> BookLayouts(TPluginProjektDefinition &definition, int pages,
                                                                   const QStringList &photos = {})
{
    definition.Id = QStringLiteral("BOOK");
    definition.Width = kPageW;
    definition.Height = kPageH;
    definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    const QString photo = Photo(12);
    for (int spread = 0; spread < pages / 2; ++spread) {
        auto layout = SpreadLayout(QStringLiteral("S%1").arg(spread));
        for (int page = 0; page < 2; ++page) {
            const int x0 = page * kPageW;
            if (spread % 3 == 1) { // a spread background on every third spread
                auto bg = std::make_unique<TPluginProjektPageLayoutImageArea>();
                bg->Left = x0;
                bg->Width = kPageW;
                bg->Height = kPageH;
                bg->FileName = Book::Get().spread;
                bg->ImageSize = TImageSize(kPageW, kPageH);
                bg->AreaType = TImageAreaType::iatBackground;
                bg->BackgroundSideMode = TPluginProjektPageLayoutSideMode::smDouble;
                layout->AddArea(std::move(bg), true);
            }
            auto image = std::make_unique<TPluginProjektPageLayoutImageArea>();
            image->Left = x0 + kPhotoArea.x();
            image->Top = kPhotoArea.y();
            image->Width = kPhotoArea.width();
            image->Height = kPhotoArea.height();
            image->FileName = photos.isEmpty() ? photo : photos[spread * 2 + page];
            image->ImageLeft = -50;
            image->ImageTop = -20;
            image->ImageSize = TImageSize(2700, 1800);
            if (page == 1)
                image->Border.Id = QStringLiteral("Gold");
            layout->AddArea(std::move(image), true);
            auto text = std::make_unique<TPluginProjektPageLayoutTextArea>();
            text->Left = x0 + kTextArea.x();
            text->Top = kTextArea.y();
            text->Width = kTextArea.width();
            text->Height = kTextArea.height();
            text->Text = kRtf;
            layout->AddArea(std::move(text), true);
        }
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

// Each of the benchmark's runs makes the print files into a fresh folder
// (stretchBlt: Qt's smooth scaling); answers how many the last run made.
int RenderEach(benchmark::State &state, const TPluginProjektDefinition &definition,
               const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts, bool stretchBlt)
{
    int files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir cut;
        TPluginProjektRenderContext context;
        context.CutDirectory = cut.path();
        context.Borders = &Book::Get().borders;
        if (stretchBlt)
            context.ResizeProcessor = TImageResizeProcessor::StretchBlt;
        TPluginProjektRenderer renderer(context);
        renderer.NextJobNumber = [] { return 1; };
        renderer.ExportPrefix = QStringLiteral("BENCH");
        QStringList out;
        // as a customer's first finish: no picture known to be whole yet
        ForgetPicturesFoundWhole();
        state.ResumeTiming();
        renderer.Execute(definition, layouts, out);
        files = out.size();
    }
    return files;
}

// mode: local rendering (0: pieces, 1: composed pages, 2: composed with the
// "stretchblt" method, Qt's smooth scaling, the peer's kind of scaling).
void RenderBook(benchmark::State &state, int mode, int pages, const QStringList &photos)
{
    TSkinFonts::Initialize(QStringLiteral(PELVARO_PROGRAM_DIR "/fonts"));
    TPluginProjektDefinition definition;
    auto layouts = BookLayouts(definition, pages, photos);
    definition.LocalRendering = mode >= 1;
    Photo(12);
    (void)Book::Get();
    bench::ResetPeakMemory();
    const double processor = ProcessorSeconds();
    state.counters["files"] = RenderEach(state, definition, layouts, mode == 2);
    state.counters["cpu_s"] = (ProcessorSeconds() - processor) / static_cast<double>(state.iterations());
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
    state.counters["peak_rss_MiB"] = bench::PeakMemoryMiB();
}

// Args: mode (see RenderBook), pages; one photo on every page.
void BM_Book(benchmark::State &state)
{
    RenderBook(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), {});
}

// The customer's book: a photo of its own on every page, composed pages. Arg: pages.
void BM_BookDistinctPhotos(benchmark::State &state)
{
    const int pages = static_cast<int>(state.range(0));
    RenderBook(state, 1, pages, Photos(pages));
}
BENCHMARK(BM_Book)
    ->Args({0, 12})
    ->Args({0, 24})
    ->Args({1, 24})
    ->Args({1, 12})
    ->Args({1, 48})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// The long cases: the cut book of 48 pages, and the composed one with Qt's
// smooth scaling.
PELVARO_LONG_BENCHMARKS
{
    benchmark::RegisterBenchmark("BM_Book", BM_Book)
        ->Args({0, 48})
        ->Args({2, 12})
        ->Args({2, 48})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
};

// The peer's photo: libjpeg straight at the scale Qt's reader takes for
// that size (the smallest M/8 scaling still at least as large), every warning
// of libjpeg an error, so a picture cut short (within or between scans) is refused in
// the same decode that draws it (as the station's print does); then Qt's
// smooth scaling to the size. A null image when the file is refused.
QImage CheckedScaledJpeg(const QString &path, const QSize &size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = file.readAll();
    struct Errors
    {
        jpeg_error_mgr pub{};
        std::jmp_buf jump{};
    };
    struct Read
    {
        jpeg_decompress_struct info{};
        Errors errors;
        QImage image;
    };
    auto read = std::make_unique<Read>();
    read->info.err = jpeg_std_error(&read->errors.pub);
    read->errors.pub.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<Errors *>(info->err)->jump, 1); };
    read->errors.pub.emit_message = [](j_common_ptr info, int level) {
        if (level < 0)
            std::longjmp(reinterpret_cast<Errors *>(info->err)->jump, 1);
    };
    jpeg_create_decompress(&read->info);
    if (setjmp(read->errors.jump)) {
        jpeg_destroy_decompress(&read->info);
        return QImage();
    }
    jpeg_mem_src(&read->info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&read->info, TRUE);
    // As Qt's reader: libjpeg-turbo's M/8 scaling, the smallest M whose
    // picture is still at least as large as asked (at most 8/8).
    const double factor = std::min(double(read->info.image_width) / size.width(),
                                   double(read->info.image_height) / size.height());
    read->info.scale_num = std::clamp(static_cast<unsigned>(std::ceil(8 / factor)), 1u, 8u);
    read->info.scale_denom = 8;
    read->info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&read->info);
    read->image = QImage(int(read->info.output_width), int(read->info.output_height), QImage::Format_RGB32);
    while (read->info.output_scanline < read->info.output_height) {
        JSAMPROW row = read->image.scanLine(int(read->info.output_scanline));
        jpeg_read_scanlines(&read->info, &row, 1);
    }
    jpeg_finish_decompress(&read->info);
    jpeg_destroy_decompress(&read->info);
    return read->image.size() == size ? read->image
                                      : read->image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The photo of a page at its print size, or a null image when it is refused.
using TScaledPhoto = std::function<QImage(const QString &path, const QSize &size, int page, const QTemporaryDir &out)>;

// The in-process peers of the composed pages: the same pages put together
// with Qt alone on a pool of as many threads as the station uses: the page
// background and the spread background read once a render (as the station
// reads them), each page: the background, the spread background on the pages
// of every third spread, the photo at its print size (scaled) and cut to its
// visible part, the text drawn, the frame on every second page, written as
// JPEG quality 90. With photos, page n shows photos[n], else every page the
// one photo.
void PeerCompositeBook(benchmark::State &state, int pages, const QStringList &photos, const TScaledPhoto &scale)
{
    TSkinFonts::Initialize(QStringLiteral(PELVARO_PROGRAM_DIR "/fonts"));
    const QString photo = Photo(12);
    (void)Book::Get();
    const QString overlay = QStringLiteral(PELVARO_SOURCE_DIR "/data/borders/frames/Gold/overlay_2400x1800.png");
    bench::ResetPeakMemory();
    const double processor = ProcessorSeconds();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir out;
        std::atomic<int> written{0};
        QThreadPool pool;
        state.ResumeTiming();
        const QImage background = QImageReader(Book::Get().background).read().convertToFormat(QImage::Format_RGB32);
        const QImage spreadBackground = QImageReader(Book::Get().spread).read();
        for (int page = 0; page < pages; ++page)
            pool.start([&, page] {
                QImage canvas = background;
                const QImage scaled = scale(photos.isEmpty() ? photo : photos[page], QSize(2700, 1800), page, out);
                if (scaled.isNull())
                    return;
                QPainter painter(&canvas);
                if ((page / 2) % 3 == 1) // the spread background, over the page's background
                    painter.drawImage(QPoint(0, 0), spreadBackground);
                painter.drawImage(kPhotoArea.topLeft(), scaled, QRect(50, 20, kPhotoArea.width(), kPhotoArea.height()));
                if (page % 2 == 1) {
                    QImageReader frame(overlay);
                    painter.drawImage(kPhotoArea, frame.read());
                }
                QFont font(QStringLiteral("Liberation Sans"));
                font.setPixelSize(75);
                painter.setFont(font);
                painter.drawText(kTextArea, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Sommer am See \u2013 Seite"));
                painter.end();
                QImageWriter writer(out.filePath(QStringLiteral("p%1.jpg").arg(page)), "jpeg");
                writer.setQuality(90);
                if (writer.write(canvas))
                    ++written;
            });
        pool.waitForDone();
        if (written != pages)
            state.SkipWithError("a page was not written");
    }
    state.counters["cpu_s"] = (ProcessorSeconds() - processor) / static_cast<double>(state.iterations());
    state.counters["files"] = pages;
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
    state.counters["peak_rss_MiB"] = bench::PeakMemoryMiB();
}

// The reduced-scale peer: libjpeg decodes at the smallest M/8 scale still as
// large as the print size (less work than a full decode), Qt scales the
// rest. It does less than a filter from the loaded picture: the floor.
QImage ReducedScalePhoto(const QString &path, const QSize &size, int, const QTemporaryDir &)
{
    return CheckedScaledJpeg(path, size);
}

// The same-algorithm peer's photo: libvips in this process decodes the whole
// JPEG (a sequential read: resize never shrinks on load) and resizes it with
// the Lanczos-3 kernel alone (gap 0: no box shrink first), on two threads a
// page as the station's page workers, into memory that Qt wraps.
QImage VipsLanczosPhoto(const QString &path, const QSize &size, int, const QTemporaryDir &)
{
    static const bool started = [] {
        if (VIPS_INIT("bench_render") != 0)
            return false;
        vips_concurrency_set(2);
        vips_cache_set_max(0); // every page its own work, as the station's
        return true;
    }();
    if (!started)
        return QImage();
    VipsImage *in = vips_image_new_from_file(QFile::encodeName(path).constData(), "access", VIPS_ACCESS_SEQUENTIAL,
                                             nullptr);
    if (!in)
        return QImage();
    if (in->Type == VIPS_INTERPRETATION_CMYK) {
        // a CMYK picture's colours made RGB before it is resized, as the station does
        VipsImage *rgb = nullptr;
        const int failed = vips_colourspace(in, &rgb, VIPS_INTERPRETATION_sRGB, nullptr);
        g_object_unref(in);
        if (failed || !rgb)
            return QImage();
        in = rgb;
    }
    VipsImage *out = nullptr;
    const int failed = vips_resize(in, &out, double(size.width()) / in->Xsize, "vscale",
                                   double(size.height()) / in->Ysize, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0,
                                   nullptr);
    g_object_unref(in);
    if (failed || !out)
        return QImage();
    size_t bytes = 0;
    void *pixels = out->Bands == 3 ? vips_image_write_to_memory(out, &bytes) : nullptr;
    const int width = out->Xsize, height = out->Ysize;
    g_object_unref(out);
    if (!pixels)
        return QImage();
    QImage image(static_cast<uchar *>(pixels), width, height, width * 3, QImage::Format_RGB888, g_free, pixels);
    return image.size() == size ? image.convertToFormat(QImage::Format_RGB32) : QImage();
}

// The same as a tool would do it: the vips program started a page, writing
// and reading a PPM file (a long case).
QImage VipsToolLanczosPhoto(const QString &path, const QSize &size, int page, const QTemporaryDir &out)
{
    const QSize full = QImageReader(path).size();
    const QString scaled = out.filePath(QStringLiteral("s%1.ppm").arg(page));
    QProcess vips;
    vips.start(QStringLiteral("/usr/bin/vips"),
               {QStringLiteral("--vips-concurrency=2"), QStringLiteral("resize"), path, scaled,
                QString::number(double(size.width()) / full.width(), 'f', 9), QStringLiteral("--vscale"),
                QString::number(double(size.height()) / full.height(), 'f', 9), QStringLiteral("--kernel"),
                QStringLiteral("lanczos3"), QStringLiteral("--gap"), QStringLiteral("0")});
    if (!vips.waitForFinished(-1) || vips.exitCode() != 0)
        return QImage();
    QImage image = QImageReader(scaled).read();
    QFile::remove(scaled);
    return image.size() == size ? image.convertToFormat(QImage::Format_RGB32) : QImage();
}

void BM_PeerCompositeBook(benchmark::State &state)
{
    PeerCompositeBook(state, static_cast<int>(state.range(0)), {}, ReducedScalePhoto);
}

void BM_PeerCompositeBookDistinctPhotos(benchmark::State &state)
{
    const int pages = static_cast<int>(state.range(0));
    PeerCompositeBook(state, pages, Photos(pages), ReducedScalePhoto);
}

// The same pages with the photo decoded whole and resized with Lanczos-3, as
// the station prints it: the peer of the same algorithm (libvips in this
// process).
void BM_PeerLanczosBookDistinctPhotos(benchmark::State &state)
{
    const int pages = static_cast<int>(state.range(0));
    PeerCompositeBook(state, pages, Photos(pages), VipsLanczosPhoto);
}

// The same with the vips program started a page (a long case).
void BM_PeerLanczosToolBookDistinctPhotos(benchmark::State &state)
{
    const int pages = static_cast<int>(state.range(0));
    PeerCompositeBook(state, pages, Photos(pages), VipsToolLanczosPhoto);
}
BENCHMARK(BM_PeerCompositeBook)->Arg(24)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BookDistinctPhotos)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeerCompositeBookDistinctPhotos)
    ->Arg(12)
    ->Arg(48)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_PeerLanczosBookDistinctPhotos)
    ->Arg(12)
    ->Arg(48)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
PELVARO_LONG_BENCHMARKS
{
    benchmark::RegisterBenchmark("BM_PeerLanczosToolBookDistinctPhotos", BM_PeerLanczosToolBookDistinctPhotos)
        ->Arg(12)
        ->Arg(48)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
};

// The largest picture the station admits in a book of four pages: an 8192²
// RGB PNG of its own on each page (decoded whole, 512 MiB in the library's
// pixels), the composed pages with the station's Lanczos finish, beside the
// same pages with libvips' Lanczos-3 in this process (sequential load, gap 0),
// the peer of the same algorithm.
//   build/tools/bench/render/bench_render --benchmark_filter=LargestPicture
QStringList LargestPictures()
{
    static QStringList made;
    if (!made.isEmpty())
        return made;
    const QString folder = Folder().filePath(QStringLiteral("largest"));
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << QString();
    QThreadPool pool;
    for (int i = 0; i < 4; ++i)
        pool.start([&files, &folder, i] {
            files[i] = bench::LargePng(folder + QStringLiteral("/large%1.png").arg(i), 8192, 8192, quint32(i));
        });
    pool.waitForDone();
    if (!files.contains(QString()))
        made = files;
    return made;
}

void BM_LargestPictureBook(benchmark::State &state)
{
    const QStringList photos = LargestPictures();
    if (photos.size() != 4) {
        state.SkipWithError("the large pictures could not be written");
        return;
    }
    RenderBook(state, 1, 4, photos);
}

void BM_PeerLanczosLargestPictureBook(benchmark::State &state)
{
    const QStringList photos = LargestPictures();
    if (photos.size() != 4) {
        state.SkipWithError("the large pictures could not be written");
        return;
    }
    PeerCompositeBook(state, 4, photos, VipsLanczosPhoto);
}
BENCHMARK(BM_LargestPictureBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeerLanczosLargestPictureBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- TIFFs ---------------------------------------------------------------------
//
// The customer's book of scans: a TIFF of its own on every page (LZW, RGB,
// 8 bits, strips as libtiff lays them out by default), the 12 MP photos of
// the book above saved as TIFFs; and the largest TIFF the station admits, an
// 8192² scan-like picture (soft gradients with grain) on each of four pages.
// Each beside libvips' Lanczos-3 in this process, the peer of the same
// algorithm (it reads TIFFs through libtiff too):
//   build/tools/bench/render/bench_render --benchmark_filter='Tiff'

// Writes an LZW TIFF of width x height pixels whose row y the callback fills
// (three bytes a pixel) unless it is there; answers the path, or an empty
// string when it cannot be written.
QString WriteLzwTiff(const QString &path, int width, int height,
                     const std::function<void(int y, unsigned char *row)> &fill)
{
    if (QFile::exists(path))
        return path;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return QString();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    std::vector<unsigned char> row(size_t(width) * 3);
    bool written = true;
    for (int y = 0; y < height && written; ++y) {
        fill(y, row.data());
        written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    if (!written) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

// The book's distinct photos saved as TIFFs, made once on the pool.
QStringList PhotoTiffs(int count)
{
    static QStringList made;
    if (made.size() >= count)
        return made.mid(0, count);
    const QStringList photos = Photos(count);
    const QString folder = Folder().filePath(QStringLiteral("tiffs"));
    QDir().mkpath(folder);
    QStringList files(count);
    QThreadPool pool;
    for (int i = 0; i < count; ++i)
        pool.start([&photos, &files, &folder, i] {
            const QImage photo = QImage(photos[i]).convertToFormat(QImage::Format_RGB888);
            files[i] = WriteLzwTiff(folder + QStringLiteral("/p%1.tif").arg(i, 3, 10, QLatin1Char('0')), photo.width(),
                                    photo.height(), [&photo](int y, unsigned char *row) {
                                        std::memcpy(row, photo.constScanLine(y), size_t(photo.width()) * 3);
                                    });
        });
    pool.waitForDone();
    if (!files.contains(QString()))
        made = files;
    return made;
}

// Four scan-like TIFFs of 8192 x 8192, the largest the station admits.
QStringList LargestTiffs()
{
    static QStringList made;
    if (!made.isEmpty())
        return made;
    const QString folder = Folder().filePath(QStringLiteral("largesttiffs"));
    QDir().mkpath(folder);
    QStringList files(4);
    QThreadPool pool;
    for (int i = 0; i < 4; ++i)
        pool.start([&files, &folder, i] {
            QRandomGenerator random(static_cast<quint32>(i));
            files[i] = WriteLzwTiff(folder + QStringLiteral("/large%1.tif").arg(i), 8192, 8192,
                                    [&random, i](int y, unsigned char *row) {
                                        for (int x = 0; x < 8192; ++x) {
                                            const int n = static_cast<int>(random.bounded(8u));
                                            row[3 * x] = static_cast<unsigned char>((x / 32 + i * 40 + n) & 255);
                                            row[3 * x + 1] = static_cast<unsigned char>((y / 32 + n) & 255);
                                            row[3 * x + 2] = static_cast<unsigned char>(((x + y) / 64 + n) & 255);
                                        }
                                    });
        });
    pool.waitForDone();
    if (!files.contains(QString()))
        made = files;
    return made;
}

// Arg: pages, each with a 12 MP TIFF of its own.
void BM_BookDistinctTiffs(benchmark::State &state)
{
    const int pages = static_cast<int>(state.range(0));
    const QStringList tiffs = PhotoTiffs(pages);
    if (tiffs.size() != pages) {
        state.SkipWithError("the TIFFs could not be written");
        return;
    }
    RenderBook(state, 1, pages, tiffs);
}

void BM_PeerLanczosBookDistinctTiffs(benchmark::State &state)
{
    const int pages = static_cast<int>(state.range(0));
    const QStringList tiffs = PhotoTiffs(pages);
    if (tiffs.size() != pages) {
        state.SkipWithError("the TIFFs could not be written");
        return;
    }
    PeerCompositeBook(state, pages, tiffs, VipsLanczosPhoto);
}

void BM_LargestTiffBook(benchmark::State &state)
{
    const QStringList tiffs = LargestTiffs();
    if (tiffs.size() != 4) {
        state.SkipWithError("the large TIFFs could not be written");
        return;
    }
    RenderBook(state, 1, 4, tiffs);
}

void BM_PeerLanczosLargestTiffBook(benchmark::State &state)
{
    const QStringList tiffs = LargestTiffs();
    if (tiffs.size() != 4) {
        state.SkipWithError("the large TIFFs could not be written");
        return;
    }
    PeerCompositeBook(state, 4, tiffs, VipsLanczosPhoto);
}
BENCHMARK(BM_BookDistinctTiffs)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeerLanczosBookDistinctTiffs)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LargestTiffBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeerLanczosLargestTiffBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- a mixed book ----------------------------------------------------------------
//
// A book of the kinds a customer brings, each at the largest the station
// admits: an 8192² LZW TIFF, an 8192² PNG, an 8192² JPEG and a CMYK JPEG of
// 7168² (10 bytes a pixel decoded: within the 512 MiB a picture may take),
// one a page; beside libvips' Lanczos-3 in this process (the CMYK picture
// made sRGB first).
//   build/tools/bench/render/bench_render --benchmark_filter=MixedBook

// Writes a scan-like JPEG (soft gradients with grain) of width x height pixels
// of 3 (YCbCr) or 4 (CMYK) components, quality 90, row by row, unless it is
// there; answers the path, or an empty string.
QString WriteScanJpeg(const QString &path, int width, int height, int components, quint32 seed)
{
    if (QFile::exists(path))
        return path;
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return QString();
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    QRandomGenerator random(seed);
    std::vector<unsigned char> row(size_t(width) * size_t(components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                const int n = static_cast<int>(random.bounded(8u));
                const int v = c == 0 ? x / 32 : c == 1 ? y / 32 : c == 2 ? (x + y) / 64 : (x / 64 + 40);
                row[size_t(x) * size_t(components) + size_t(c)] = static_cast<unsigned char>((v + n) & 255);
            }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const bool written = std::fclose(out) == 0;
    if (!written) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

QStringList MixedPictures()
{
    static QStringList made;
    if (!made.isEmpty())
        return made;
    const QStringList tiffs = LargestTiffs();
    const QStringList pngs = LargestPictures();
    if (tiffs.size() != 4 || pngs.size() != 4)
        return {};
    const QString folder = Folder().filePath(QStringLiteral("mixed"));
    QDir().mkpath(folder);
    QString jpeg, cmyk;
    QThreadPool pool;
    pool.start([&] { jpeg = WriteScanJpeg(folder + QStringLiteral("/large.jpg"), 8192, 8192, 3, 5); });
    pool.start([&] { cmyk = WriteScanJpeg(folder + QStringLiteral("/cmyk.jpg"), 7168, 7168, 4, 6); });
    pool.waitForDone();
    if (jpeg.isEmpty() || cmyk.isEmpty())
        return {};
    made = QStringList{tiffs[0], pngs[1], jpeg, cmyk};
    return made;
}

void BM_MixedBook(benchmark::State &state)
{
    const QStringList pictures = MixedPictures();
    if (pictures.size() != 4) {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    RenderBook(state, 1, 4, pictures);
}

void BM_PeerLanczosMixedBook(benchmark::State &state)
{
    const QStringList pictures = MixedPictures();
    if (pictures.size() != 4) {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    PeerCompositeBook(state, 4, pictures, VipsLanczosPhoto);
}
BENCHMARK(BM_MixedBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeerLanczosMixedBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same pages as a convert script per page: background, the photo scaled
// with Lanczos and cut to its visible part, the text, the frame on every
// second page (a long case: over a minute).
void BM_PeerConvertBook(benchmark::State &state)
{
    const QString photo = Photo(12);
    const QString overlay = QStringLiteral(PELVARO_SOURCE_DIR "/data/borders/frames/Gold/overlay_2400x1800.png");
    QTemporaryDir out;
    g_peerPeakMiB = 0;
    for (auto _ : state)
        for (int page = 0; page < kPages; ++page) {
            QStringList args = ConvertLimits();
            args << Book::Get().background << QStringLiteral("(") << photo << QStringLiteral("-filter")
                 << QStringLiteral("Lanczos") << QStringLiteral("-resize") << QStringLiteral("2700x1800!")
                 << QStringLiteral("-crop") << QStringLiteral("2400x1780+50+20") << QStringLiteral("+repage");
            if (page % 2 == 1)
                args << overlay << QStringLiteral("-composite");
            args << QStringLiteral(")") << QStringLiteral("-geometry") << QStringLiteral("+300+300")
                 << QStringLiteral("-composite") << QStringLiteral("-font")
                 << QStringLiteral(PELVARO_PROGRAM_DIR "/fonts/LiberationSans-Regular.ttf") << QStringLiteral("-pointsize")
                 << QStringLiteral("75")
                 << QStringLiteral("-annotate") << QStringLiteral("+300+2250") << QStringLiteral("Sommer am See - Seite")
                 << QStringLiteral("-quality") << QStringLiteral("90") << out.filePath(QStringLiteral("p%1.jpg").arg(page));
            RunTool(state, QStringLiteral("/usr/bin/convert"), args);
        }
    state.counters["peak_rss_MiB"] = g_peerPeakMiB;
}
PELVARO_LONG_BENCHMARKS
{
    benchmark::RegisterBenchmark("BM_PeerConvertBook", BM_PeerConvertBook)->Unit(benchmark::kMillisecond)->Iterations(1);
};

// The same pages through vips: the photo resized (lanczos3), cut, and put on
// the background; the frame composited on every second page (a long case).
void BM_PeerVipsBook(benchmark::State &state)
{
    const QString photo = Photo(12);
    const QSize size = ImageLibrary::PingSize(photo);
    g_peerPeakMiB = 0;
    const QString overlay = QStringLiteral(PELVARO_SOURCE_DIR "/data/borders/frames/Gold/overlay_2400x1800.png");
    QTemporaryDir out;
    for (auto _ : state)
        for (int page = 0; page < kPages; ++page) {
            const QString scaled = out.filePath(QStringLiteral("s.v"));
            const QString cut = out.filePath(QStringLiteral("c.v"));
            RunTool(state, QStringLiteral("/usr/bin/vips"),
                    {VipsThreads(), QStringLiteral("resize"), photo, scaled, QString::number(2700.0 / size.width(), 'f', 6),
                     QStringLiteral("--vscale"), QString::number(1800.0 / size.height(), 'f', 6)});
            RunTool(state, QStringLiteral("/usr/bin/vips"),
                    {VipsThreads(), QStringLiteral("crop"), scaled, cut, QStringLiteral("50"), QStringLiteral("20"),
                     QStringLiteral("2400"), QStringLiteral("1780")});
            QString piece = cut;
            if (page % 2 == 1) {
                const QString framed = out.filePath(QStringLiteral("f.v"));
                piece = out.filePath(QStringLiteral("g.v"));
                RunTool(state, QStringLiteral("/usr/bin/vips"),
                        {VipsThreads(), QStringLiteral("composite2"), cut, overlay, framed, QStringLiteral("over")});
                RunTool(state, QStringLiteral("/usr/bin/vips"), {VipsThreads(), QStringLiteral("flatten"), framed, piece});
            }
            RunTool(state, QStringLiteral("/usr/bin/vips"),
                    {VipsThreads(), QStringLiteral("insert"), Book::Get().background, piece,
                     out.filePath(QStringLiteral("p%1.jpg[Q=90]").arg(page)), QStringLiteral("300"), QStringLiteral("300")});
        }
    state.counters["peak_rss_MiB"] = g_peerPeakMiB;
}
PELVARO_LONG_BENCHMARKS
{
    benchmark::RegisterBenchmark("BM_PeerVipsBook", BM_PeerVipsBook)->Unit(benchmark::kMillisecond)->Iterations(1);
};

// ---- the heaviest spread the load takes ---------------------------------------------
// An A4 spread at 300 dpi with four page-size texts on each page, bottom-aligned
// (a text counts twice: the most pixels a page's areas may ask for is eight
// pages), each of 3,000 characters of words at 12 points on paper. Arg: mode 0
// the pieces (page cutter), 1 the composed pages (page renderer). The peer
// BM_PeerBudgetSpread lays out and draws the same text with Qt's document into
// a page-size picture four times a page: mode 0 each picture written as a PNG,
// mode 1 onto one page picture written as a JPEG (quality 90).

const QString &BudgetText()
{
    static const QString text = [] {
        QString words;
        for (int i = 0; words.size() < 3000; ++i)
            words += QStringLiteral("Sommer am See mit der Familie, Seite %1. ").arg(i);
        return words.left(3000);
    }();
    return text;
}

void BM_BudgetSpread(benchmark::State &state)
{
    TSkinFonts::Initialize(QStringLiteral(PELVARO_PROGRAM_DIR "/fonts"));
    const int mode = static_cast<int>(state.range(0));
    TPluginProjektDefinition definition;
    definition.Id = QStringLiteral("BUDGET");
    definition.Width = kPageW;
    definition.Height = kPageH;
    definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
    definition.LocalRendering = mode == 1;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    auto layout = SpreadLayout(QStringLiteral("S"));
    const QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs75 ") + BudgetText() + u'}';
    for (int page = 0; page < 2; ++page)
        for (int i = 0; i < 4; ++i) {
            auto text = std::make_unique<TPluginProjektPageLayoutTextArea>();
            text->Left = page * kPageW;
            text->Width = kPageW;
            text->Height = kPageH;
            text->Text = rtf;
            text->AlignmentVertical = TVerticalAlignment::vaBottom;
            layout->AddArea(std::move(text), true);
        }
    layout->CheckAreaSizes(kPageW, kPageH); // what the load takes
    layouts.push_back(std::move(layout));
    bench::ResetPeakMemory();
    state.counters["files"] = RenderEach(state, definition, layouts, false);
    state.counters["peak_rss_MiB"] = bench::PeakMemoryMiB();
}
BENCHMARK(BM_BudgetSpread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PeerBudgetSpread(benchmark::State &state)
{
    TSkinFonts::Initialize(QStringLiteral(PELVARO_PROGRAM_DIR "/fonts"));
    const int mode = static_cast<int>(state.range(0));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(37.5);
    font.setStyleStrategy(QFont::NoAntialias);
    bench::ResetPeakMemory();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir out;
        state.ResumeTiming();
        for (int page = 0; page < 2; ++page) {
            QImage composed;
            if (mode == 1) {
                composed = QImage(kPageW, kPageH, QImage::Format_RGB32);
                composed.fill(Qt::white);
            }
            for (int i = 0; i < 4; ++i) {
                QImage piece(kPageW, kPageH, mode == 1 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
                piece.fill(mode == 1 ? QColor(Qt::transparent) : QColor(254, 254, 254));
                QTextDocument document;
                document.setDocumentMargin(0);
                document.setDefaultFont(font);
                document.setPlainText(BudgetText());
                document.setTextWidth(kPageW);
                {
                    QPainter painter(&piece);
                    painter.translate(0, kPageH - document.size().height());
                    document.drawContents(&painter, QRectF(0, 0, kPageW, kPageH));
                }
                if (mode == 1) {
                    QPainter painter(&composed);
                    painter.drawImage(0, 0, piece);
                } else {
                    piece.save(out.filePath(QStringLiteral("t%1_%2.png").arg(page).arg(i)), "PNG");
                }
            }
            if (mode == 1)
                composed.save(out.filePath(QStringLiteral("p%1.jpg").arg(page)), "JPEG", 90);
        }
    }
    state.counters["peak_rss_MiB"] = bench::PeakMemoryMiB();
}
BENCHMARK(BM_PeerBudgetSpread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
