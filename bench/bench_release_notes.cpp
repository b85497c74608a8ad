// The update dialog showing release notes of hard shapes, most at the feed's
// cap (256 KiB), each beside plain words of the same size shown the same way.
// For each: the time from building the dialog to its first paint, and the
// longest the window's event loop then waits while the rest of the notes is
// laid out (the alarms wait as long).
//
// Build and run:
//   cmake --build build --target bench_release_notes
//   QT_QPA_PLATFORM=offscreen build/bench/bench_release_notes

#include "ui/dialogs/update_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr qsizetype CAP = 262144;
// The layout is taken as done once the scroll range has not changed for this long.
constexpr qint64 SETTLED_MS = 300;

QString repeated(const QString& piece, qsizetype size = CAP - 16)
{
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text.left(size);
}

// A table's header of `columns` cells and its delimiter row.
QString table_head(int columns)
{
    return QStringLiteral("|a").repeated(columns) + QStringLiteral("|\n") + QStringLiteral("|---").repeated(columns)
           + QStringLiteral("|\n");
}

struct Shape {
    const char* name;
    std::function<QString()> notes;
};

struct Timing {
    qint64 first_paint = 0;
    qint64 longest_wait = 0;
};

Timing show(const QString& notes)
{
    UpdateJobs jobs;
    jobs.installed = [] { return true; };
    const updater::Release release{QStringLiteral("99.0.0"), QStringLiteral("2025-05-17"), notes,
                                   updater::FileInfo{QStringLiteral("x.exe"), 1, QString(64, u'0')}, std::nullopt};
    QElapsedTimer clock;
    clock.start();
    UpdateDialog dialog(jobs, nullptr, release);
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    dialog.grab();
    Timing timing;
    timing.first_paint = clock.elapsed();
    timing.longest_wait = timing.first_paint;
    QElapsedTimer since_event, since_change;
    since_event.start();
    since_change.start();
    int range = -1;
    while (since_change.elapsed() < SETTLED_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        timing.longest_wait = std::max(timing.longest_wait, since_event.restart());
        if (const int now = dialog.notes()->verticalScrollBar()->maximum(); now != range) {
            range = now;
            since_change.restart();
        }
    }
    return timing;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Shape shapes[] = {
        {"one run without a break", [] { return repeated(QStringLiteral("a")); }},
        {"nested list markers", [] { return repeated(QStringLiteral("- ")) + u'x'; }},
        {"list items, one a line", [] { return repeated(QStringLiteral("- item\n")); }},
        {"brackets", [] { return repeated(QStringLiteral("[")); }},
        {"emphasis", [] { return repeated(QStringLiteral("*a**")); }},
        {"emphasis pairs", [] { return repeated(QStringLiteral("*a* ")); }},
        {"code spans", [] { return repeated(QStringLiteral("`a` ")); }},
        {"table rows", [] { return QStringLiteral("| a | b |\n| --- | --- |\n") + repeated(QStringLiteral("| c | d |\n")); }},
        // Every line after the delimiter row is a row of the header's cells, bar or not.
        {"128 columns, plain lines", [] { return table_head(128) + QStringLiteral("x\n").repeated(7700); }},
        {"2 columns, plain lines", [] { return table_head(2) + QStringLiteral("x\n").repeated(8000); }},
    };
    // Plain words of each length a shape has, measured once per length.
    std::map<qsizetype, Timing> plain;
    const auto plain_of = [&plain](qsizetype size) {
        if (!plain.count(size)) {
            plain[size] = show(repeated(QStringLiteral("palavra "), size));
            std::printf("plain words, %lld characters: first paint %lld ms, longest wait %lld ms\n",
                        static_cast<long long>(size), static_cast<long long>(plain[size].first_paint),
                        static_cast<long long>(plain[size].longest_wait));
        }
        return plain[size];
    };
    const auto ratio = [](qint64 value, qint64 reference) { return double(value) / double(std::max<qint64>(reference, 1)); };
    for (const Shape& shape : shapes) {
        const QString notes = shape.notes();
        const Timing reference = plain_of(notes.size());
        const Timing timing = show(notes);
        std::printf("%-26s first paint %6lld ms (%5.1fx), longest wait %6lld ms (%5.1fx)\n", shape.name,
                    static_cast<long long>(timing.first_paint), ratio(timing.first_paint, reference.first_paint),
                    static_cast<long long>(timing.longest_wait), ratio(timing.longest_wait, reference.longest_wait));
        std::fflush(stdout);
    }
    return 0;
}
