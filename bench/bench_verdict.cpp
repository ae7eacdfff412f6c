// The verdict on one job's exchange (services::judge) beside a far end that sends noise at the
// line's speed all through the job, for 1, 10 and 60 s of it (part 1's pause stretched to make
// the job that long), with a printer that answers each part; and beside a whole echo. Run by
// hand: build-ci/bench/bench_verdict (Google Benchmark's options apply).

#include "defaultjob.h"
#include "fakelink.h"

#include "services/linkverdict.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

// The exchange of one default receipt lasting about `seconds`, the far end sending a byte of
// noise each byte time from the open to the close, or echoing what it gets.
services::Exchange jobOf(int seconds, bool noise, bool echoes) {
    FakeLink link;
    link.echoes = echoes;
    if (noise) {
        std::uint32_t seed = 0x2545F491U;
        for (double ms = 0.5; ms < seconds * 1000.0; ms += 1.042) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            link.arrive.append({ms, QByteArray(1, static_cast<char>(seed >> 8))});
        }
    }
    print::PrintParts parts = defaultPrintParts();
    // The job's own second beside part 1's pause: its other pauses and part 4.
    parts[0].lineCount = std::max(1, (seconds * 1000 - 1000) / 150);
    services::Exchange x;
    const print::JobObserver observer{[&](const print::JobEvent& e) { x.add(e); }, link.clock()};
    print::runPrintJob(link, link.pause(), {"COM1", 4, parts}, {}, observer);
    return x;
}

void judge(benchmark::State& state, const services::Exchange& x) {
    for (auto _ : state)
        benchmark::DoNotOptimize(services::judge(x, true));
    state.counters["bytes"] = static_cast<double>(x.incoming.size());
    state.counters["per_byte"] = benchmark::Counter(static_cast<double>(x.incoming.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void noiseAtTheLinesSpeed(benchmark::State& state) {
    judge(state, jobOf(static_cast<int>(state.range(0)), true, false));
}
BENCHMARK(noiseAtTheLinesSpeed)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

void aWholeEcho(benchmark::State& state) {
    judge(state, jobOf(1, false, true));
}
BENCHMARK(aWholeEcho)->Unit(benchmark::kMicrosecond);

void aPrinterAnsweringEachPart(benchmark::State& state) {
    judge(state, jobOf(1, false, false));
}
BENCHMARK(aPrinterAnsweringEachPart)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
