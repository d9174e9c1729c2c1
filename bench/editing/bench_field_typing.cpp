// Typing into a long field of a reference: 20,000 keys into a field editor that already
// holds 20,000 characters of words, each key timed as the field row handles it (the
// editor's change path, its height fitted to the text, the change notice). Goals: under
// 2 ms per key at the median and 16 ms for the slowest key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/core/Window/FontBroadcastingTV.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "pf/Event.h"
#include "pf/Runtime.h"
#include "pf/ui/Window.h"

namespace {

// This thread's CPU time: a key slow on the wall clock but not on this one waited for the
// machine, not for the editor.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

constexpr int kExisting = 20000;
constexpr int kKeys = 20000;

std::u16string words(int length) {
  static const char16_t* kWords[] = {u"harbour ", u"tide ", u"survey ", u"estuary ",
                                     u"sluice ",  u"buoy ", u"quay ",   u"Ostermoor "};
  std::u16string out;
  for (int i = 0; int(out.size()) < length; ++i)
    out += kWords[(i * 7 + 3) % 8];
  out.resize(std::size_t(length));
  return out;
}

void BM_TypeIntoLongField(benchmark::State& state) {
  const std::u16string typed = words(kKeys);
  std::vector<double> perKey, perKeyCpu;
  perKey.reserve(kKeys);
  perKeyCpu.reserve(kKeys);
  for (auto _ : state) {
    state.PauseTiming();
    pf::Ref<pf::Window> window = pf::make<pf::Window>(pf::Rect(0, 0, 600, 800));
    pf::Ref<OZRefAutoCompleteText> editor =
        FontBroadcastingTV::create<OZRefAutoCompleteText>(pf::Rect(0, 0, 420, 40));
    window->contentView()->addSubview(editor);
    editor->setAllowsUndo(true);
    editor->setString(pf::String(words(kExisting)));
    // The caret in the middle: every key shifts the half of the text after it.
    editor->setSelectedRange(pf::Range{kExisting / 2, 0});
    perKey.clear();
    perKeyCpu.clear();
    state.ResumeTiming();
    for (int i = 0; i < kKeys; ++i) {
      const pf::Event key = pf::Event::keyDown(0, std::u16string(1, typed[std::size_t(i)]));
      const double cpuStart = threadCpuMs();
      const auto start = std::chrono::steady_clock::now();
      editor->keyDown(key);
      perKey.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      perKeyCpu.push_back(threadCpuMs() - cpuStart);
    }
    state.PauseTiming();
    if (editor->string().length() != std::size_t(kExisting + kKeys))
      state.SkipWithError("the keys did not all reach the text");
    state.ResumeTiming();
  }
  std::vector<double> sorted = perKey;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  const double slowest = sorted.empty() ? 0 : sorted.back();
  // The slowest key by this thread's CPU time, and that CPU time of the slowest key by the
  // wall clock.
  const double slowestCpu =
      perKeyCpu.empty() ? 0 : *std::max_element(perKeyCpu.begin(), perKeyCpu.end());
  const auto slowestAt = std::max_element(perKey.begin(), perKey.end()) - perKey.begin();
  const double slowestWallsCpu = perKeyCpu.empty() ? 0 : perKeyCpu[std::size_t(slowestAt)];
  const auto over = std::count_if(perKey.begin(), perKey.end(), [](double ms) { return ms > 16; });
  state.counters["median_key_ms"] = median;
  state.counters["slowest_key_ms"] = slowest;
  state.counters["slowest_key_cpu_ms"] = slowestCpu;
  state.counters["keys_over_16ms"] = double(over);
  state.counters["goal_median_ms"] = 2;
  state.counters["goal_slowest_ms"] = 16;
  std::printf(
      "typing into a field of %d characters: median %.3f ms, slowest %.3f ms per key (%.3f ms "
      "of CPU); slowest by CPU %.3f ms; %ld keys over 16 ms\n",
      kExisting, median, slowest, slowestWallsCpu, slowestCpu, long(over));
}
BENCHMARK(BM_TypeIntoLongField)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  pf::Runtime runtime;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
