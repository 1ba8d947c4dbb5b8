// Two folders of 20,000 entries each compared by the folder synchronisation's rules, in the
// three directions and with case ignored or not: names mostly shared, some only on one side,
// some with another size or date.
#include "foldercompare.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEntries = 20'000;

std::vector<TSyncEntry> Side(bool local)
{
    std::vector<TSyncEntry> side(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        TSyncEntry &e = side[size_t(i)];
        // One name in ten exists on one side only; every seventh file differs.
        const int n = (i % 10 == 0 && local) ? i + kEntries : i;
        e.Name = "file-" + QByteArray::number(n) + (i % 3 ? ".tar.gz" : ".TXT");
        e.IsDir = i % 50 == 0;
        e.Size = 1000 + i + (local && i % 7 == 0 ? 1 : 0);
        e.Date = 45000.5 + i / 1440.0 + (local && i % 7 == 3 ? 0.01 : 0);
        e.Precision = local ? TDatePrecision::Second : TDatePrecision::Minute;
    }
    return side;
}

void Compare(benchmark::State &state)
{
    const auto local = Side(true);
    const auto remote = Side(false);
    TSyncOptions options;
    options.NoCase = state.range(1) != 0;
    size_t rows = 0;
    for (auto _ : state) {
        const auto result = CompareFolders(local, remote, TSyncMode(state.range(0)), options);
        rows = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * (local.size() + remote.size()));
}

}  // namespace

BENCHMARK(Compare)
    ->ArgNames({"mode", "nocase"})
    ->Args({smUpload, 1})
    ->Args({smDownload, 0})
    ->Args({smBoth, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
