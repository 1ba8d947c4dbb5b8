// Lines per second of ParseDirLine on listings as servers send them, and a whole listing
// parsed as it arrives with the memory its entries hold.
#include "listparser.h"
#include "tlistingstream.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <vector>

namespace {

const char *const kNames[] = {"README", "index.html", "backup-2023-11-04.tar.gz", "photo 0042.jpg",
                              "src", "Makefile", "notes.txt", "a", "release-notes_v1.2.3.md", "lib64"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QByteArray UnixLine(int i)
{
    const bool dir = i % 5 == 0;
    const bool recent = i % 3 != 0;
    QByteArray line = dir ? "drwxr-xr-x" : "-rw-r--r--";
    line += "    " + QByteArray::number(1 + i % 4) + " ftpuser  ftpgroup ";
    line += QByteArray::number(qint64(i) * 7919 % 100000000).rightJustified(10, ' ');
    line += ' ';
    line += kMonths[i % 12];
    line += ' ' + QByteArray::number(1 + i % 28).rightJustified(2, ' ') + ' ';
    line += recent ? QByteArray::number(i % 24).rightJustified(2, '0') + ':' + QByteArray::number(i % 60).rightJustified(2, '0')
                   : QByteArray(" ") + QByteArray::number(1995 + i % 30);
    line += ' ';
    line += kNames[i % 10];
    return line;
}

QByteArray DosLine(int i)
{
    QByteArray line = QByteArray::number(1 + i % 12).rightJustified(2, '0') + '-' +
                      QByteArray::number(1 + i % 28).rightJustified(2, '0') + '-' +
                      QByteArray::number(i % 30).rightJustified(2, '0') + "  " +
                      QByteArray::number(1 + i % 12).rightJustified(2, '0') + ':' +
                      QByteArray::number(i % 60).rightJustified(2, '0') + (i % 2 ? "PM" : "AM");
    line += i % 5 == 0 ? QByteArray("       <DIR>          ")
                       : QByteArray::number(qint64(i) * 7919 % 100000000).rightJustified(20, ' ') + ' ';
    line += kNames[i % 10];
    return line;
}

QByteArray OtherLine(int i)
{
    switch (i % 4) {
    case 0:
        return "+i8388621.48594,m825718503,r,s" + QByteArray::number(i) + ",\t" + kNames[i % 10];
    case 1:
        return "QSYS  18432 04/15/99 16:36:29 *STMF  " + QByteArray(kNames[i % 10]);
    case 2:
        return "README.TXT;3   4/6   12-MAR-2004 09:30:15  [SYSTEM]  (RWED,RWED,RE,RE)";
    default:
        return "040755 2 0 512 1012345678 " + QByteArray(kNames[i % 10]);
    }
}

// Forms read only after every main layout has rejected the line.
QByteArray LaterFormLine(int i)
{
    const QByteArray name = kNames[i % 10];
    switch (i % 6) {
    case 0:
        return "-rw-r--r-- 1 user group " + QByteArray::number(i) + " 7\xE6\x9C\x88 9\xE6\x97\xA5 08:41 " + name;
    case 1:
        return "type=file;size=" + QByteArray::number(i) + ";modify=20240131123045;perm=adfrw; " + name;
    case 2:
        return "LOGIN.COM;2  2/3  12-MAR-2004  [SMITH]  (RWED,RWED,RE,)";
    case 3:
        return "QSYS  18432 15.04.99 16.36.29 *STMF  " + name;
    case 4:
        return "     512    Jul-30-2004  13:35:55    " + name + "          <DIR>";
    default:
        return "-rw-r--r-- 1 user group 12.7k 2016.11.30 14:02 " + name;
    }
}

std::vector<QByteArray> Listing(QByteArray (*make)(int))
{
    std::vector<QByteArray> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back(make(i));
    return lines;
}

// Unix and DOS lines in equal parts, a line of the rarer layouts every fifth.
QByteArray MixedLine(int i)
{
    if (i % 5 == 4)
        return OtherLine(i / 5);
    return i % 2 ? UnixLine(i) : DosLine(i);
}

void ParseAll(benchmark::State &state, const std::vector<QByteArray> &lines)
{
    TFtpDirInfo info;
    std::int64_t accepted = 0;
    for (auto _ : state) {
        for (const QByteArray &line : lines) {
            accepted += ParseDirLine(line, info);
            benchmark::DoNotOptimize(info);
        }
    }
    if (accepted != std::int64_t(state.iterations()) * std::int64_t(lines.size()))
        state.SkipWithError("a benchmark line was not accepted");
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(lines.size()));
}

void BM_UnixLines(benchmark::State &state)
{
    ParseAll(state, Listing(UnixLine));
}

void BM_DosLines(benchmark::State &state)
{
    ParseAll(state, Listing(DosLine));
}

void BM_MixedLines(benchmark::State &state)
{
    ParseAll(state, Listing(MixedLine));
}

void BM_LaterForms(benchmark::State &state)
{
    ParseAll(state, Listing(LaterFormLine));
}

// 100,000 Unix lines arriving in 64 KiB pieces, as from a data connection. The counters give
// the heap the parsed listing holds per entry against the text per entry.
void BM_ListingStream(benchmark::State &state)
{
    QByteArray text;
    const int entries = 100000;
    for (int i = 0; i < entries; ++i)
        text += UnixLine(i) + "\r\n";
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        TListingStream stream;
        for (qsizetype at = 0; at < text.size(); at += 65536)
            stream.write(text.constData() + at, qMin<qsizetype>(65536, text.size() - at));
        const std::shared_ptr<const TListing> listing = stream.Finish();
        held = mallinfo2().uordblks - before;
        if (listing->Entries.size() != size_t(entries))
            state.SkipWithError("not every line was read");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * entries);
    state.counters["text_bytes_per_entry"] = double(text.size()) / entries;
    state.counters["held_bytes_per_entry"] = double(held) / entries;
}

}  // namespace

BENCHMARK(BM_UnixLines);
BENCHMARK(BM_DosLines);
BENCHMARK(BM_MixedLines);
BENCHMARK(BM_LaterForms);
BENCHMARK(BM_ListingStream)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
