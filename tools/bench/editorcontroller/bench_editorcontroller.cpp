// Spelling a 2,000-word German text (one word in ten misspelt) as the text
// editor does, next to the command-line checker "hunspell -l -d de_DE" on the
// same text:
//  - Cold: open the German dictionary and list the misspelt words, against one
//    run of the command (which loads the dictionary too);
//  - Warm: list the misspelt words with the dictionary open;
//  - Underline: the editor's highlighter over a document of the text (what
//    typing into a full text area costs at most).
// The peer is a process: its figure is wall time, so read the Time column.
// Peak RSS is read after each benchmark (the process's peak so far).
//
//   build/tools/bench/editorcontroller/bench_editorcontroller

#include "plugin/common/text/uspellchecker.h"
#include "plugin/common/text/uspellhighlighter.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace pelvaro;

namespace {

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const QString &Text()
{
    static const QString text = [] {
        const QStringList right = QStringLiteral(
            "Unser Urlaub am Meer war wunderschön und die Kinder haben jeden Tag im Sand gespielt während "
            "wir Fotos von den Sonnenuntergängen gemacht haben Abends gingen wir in kleine Restaurants am "
            "Hafen wo es frischen Fisch gab Die Großeltern besuchten uns in der zweiten Woche Geburtstag "
            "Hochzeit Weihnachten Familie Erinnerungen Fotobuch Seite Bilder Landschaft Berge Wanderung")
                                      .split(u' ');
        const QStringList wrong = QStringLiteral("Urlaup schoen Kinnder Sonnenuntergaenge Restaurnts Hafn Grosseltern "
                                                 "Geburtstg Weinachten Fotbuch")
                                      .split(u' ');
        QStringList words;
        for (int i = 0; i < 2000; ++i)
            words << (i % 10 == 9 ? wrong.at((i / 10) % wrong.size()) : right.at((i * 7) % right.size()));
        QString out;
        for (int i = 0; i < words.size(); ++i)
            out += words.at(i) + (i % 12 == 11 ? QStringLiteral(".\n") : QStringLiteral(" "));
        return out;
    }();
    return text;
}

void Ours_Cold(benchmark::State &state)
{
    qsizetype found = 0;
    for (auto _ : state) {
        TSpellChecker checker;
        checker.Open({}, QString(), QString());
        found = checker.Misspelled(Text()).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["misspelt"] = static_cast<double>(found);
    state.counters["peak_rss_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(Ours_Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void Peer_Cold(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("hunspell")).isEmpty()) {
        state.SkipWithError("hunspell is not installed");
        return;
    }
    QTemporaryFile file;
    file.open();
    file.write(Text().toUtf8());
    file.flush();
    qsizetype found = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("hunspell"), {QStringLiteral("-l"), QStringLiteral("-d"), QStringLiteral("de_DE"),
                                             QStringLiteral("-i"), QStringLiteral("utf-8"), file.fileName()});
        p.waitForFinished(60000);
        found = p.readAllStandardOutput().count('\n');
    }
    state.counters["misspelt"] = static_cast<double>(found);
}
BENCHMARK(Peer_Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void Ours_Warm(benchmark::State &state)
{
    TSpellChecker checker;
    checker.Open({}, QString(), QString());
    for (auto _ : state)
        benchmark::DoNotOptimize(checker.Misspelled(Text()).size());
    state.counters["peak_rss_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(Ours_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();

void Ours_Underline(benchmark::State &state)
{
    TSpellChecker checker;
    checker.Open({}, QString(), QString());
    QTextDocument document;
    document.setPlainText(Text());
    TSpellHighlighter highlighter(&document, &checker);
    for (auto _ : state)
        highlighter.rehighlight();
    state.counters["peak_rss_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(Ours_Underline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
