// Unpacking through the asset table against libbrotli's one-shot decoder on
// the same streams, and the allocations of a lookup.
//
// Two corpora: the embedded table, and a larger one packed in memory by the
// build step (script-like text) so that the 4 KiB streaming buffers are
// exercised on files of the real application's size.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>

#include "config/asset_table/packed_table.hpp"
#include "context/asset_table.hpp"
#include "context/embedded_assets.hpp"

namespace {

// Counts every call to the replaced global operator new in the process. BM_Lookup reads it before
// and after its loop, so any allocation made in between shows up in the difference. Relaxed
// ordering is enough because only the total is read.
std::atomic<std::size_t> g_allocations{0};

}  // namespace

// Out of line, so the compiler does not pair the inlined free() with new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  // A zero-byte request is passed to malloc as 1 byte, so it still gets a distinct non-null block.
  // If malloc fails, bad_alloc is thrown instead of returning null.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// The sized form ignores the size and frees like the unsized one, matching the malloc in operator
// new.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tessavondri;

// unpacked_sizes is in the same order as files.entries. BM_BrotliOneShot relies on this to presize
// one output buffer per entry.
struct Corpus {
  PerfectHashMap<StoredStream> files;
  std::vector<std::size_t> unpacked_sizes;  // per slot
  std::size_t unpacked_total = 0;
};

// Unpacks every entry once through an AssetTable built on the same map. It aborts if any key
// yields nothing, so no benchmark runs on a corpus that cannot be unpacked. unpacked_total feeds
// the byte rate of both unpacking benchmarks.
Corpus describe(PerfectHashMap<StoredStream> files) {
  Corpus corpus{files, {}, 0};
  const AssetTable table(files, {}, {});
  for (const auto& entry : files.entries) {
    const auto content = table.find_asset(entry.key);
    if (!content) std::abort();
    corpus.unpacked_sizes.push_back(content->size());
    corpus.unpacked_total += content->size();
  }
  return corpus;
}

const Corpus& embedded() {
  // Built on the first call and kept for the rest of the process, so later benchmarks reuse it.
  static const Corpus corpus = describe(embedded_assets().files);
  return corpus;
}

// About 6 MiB of script-like text in 24 files, packed by the build step.
struct LargeCorpus {
  asset_build::PackedTable packed;
  std::vector<MapEntry<StoredStream>> entries;
  Corpus corpus;
};

const Corpus& large() {
  // The lambda runs once. The heap object is never deleted, so the entries the corpus was
  // described from stay in place for the whole run.
  static const LargeCorpus* built = [] {
    std::vector<asset_build::SourceFile> files;
    // A fixed seed gives the same text each run. The 24 files of at least 256 KiB make about 24 ×
    // 256 KiB = 6 MiB.
    std::mt19937 random(1);
    const char* words[] = {"function", "return", "const", "await", "this.state", "props", "=>", "null",
                           "undefined", "Promise", "export", "import", "{", "}", "(", ")", ";", "\n"};
    for (int i = 0; i < 24; ++i) {
      std::string text;
      while (text.size() < 256 * 1024) {
        text += words[random() % std::size(words)];
        // When random() % 3 is non-zero (about two times in three), a word is followed by a space.
        // Otherwise it is followed by a number below 1000 and a space.
        text += random() % 3 ? " " : std::to_string(random() % 1000) + " ";
      }
      files.push_back({"/_next/static/chunks/" + std::to_string(i) + ".js", {text.begin(), text.end()}});
    }
    auto packed = asset_build::pack_table(std::move(files));
    if (!packed) std::abort();
    auto* b = new LargeCorpus{std::move(*packed), {}, {}};
    // Copies each slot's key and stream in slot order. The map handed to describe is built from
    // the packed hash key and displacements over these entries.
    for (const auto& slot : b->packed.slots) b->entries.push_back({slot.key, slot.stream});
    b->corpus = describe({b->packed.hash_key, b->packed.displacements, b->entries});
    return b;
  }();
  return built->corpus;
}

// Argument 0 selects the embedded table, and any other value the large corpus.
const Corpus& corpus_for(const benchmark::State& state) { return state.range(0) == 0 ? embedded() : large(); }

void label(benchmark::State& state, const Corpus& corpus) {
  // The bytes counted are the unpacked sizes. BM_FindAsset and BM_BrotliOneShot therefore report
  // comparable rates, which RatioReporter divides.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.unpacked_total));
  state.SetLabel(state.range(0) == 0 ? "embedded table" : "6 MiB script corpus");
}

void BM_FindAsset(benchmark::State& state) {
  const Corpus& corpus = corpus_for(state);
  // The table is built before the timed loop, so each iteration times only find_asset over every
  // file.
  const AssetTable table(corpus.files, {}, {});
  for (auto _ : state) {
    for (const auto& entry : corpus.files.entries) benchmark::DoNotOptimize(table.find_asset(entry.key));
  }
  label(state, corpus);
}

void BM_BrotliOneShot(benchmark::State& state) {
  const Corpus& corpus = corpus_for(state);
  std::vector<std::vector<std::uint8_t>> out;
  // Each buffer is sized once to its file's exact unpacked length. The decoder takes that size as
  // its capacity and overwrites it with the length written.
  for (const std::size_t size : corpus.unpacked_sizes) out.emplace_back(size);
  for (auto _ : state) {
    for (std::size_t slot = 0; slot < corpus.files.entries.size(); ++slot) {
      const StoredStream stream = corpus.files.entries[slot].value;
      std::size_t size = out[slot].size();
      if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, out[slot].data()) !=
          BROTLI_DECODER_RESULT_SUCCESS) {
        // Returning here skips label, so a failed run reports no byte rate.
        state.SkipWithError("one-shot decoding failed");
        return;
      }
      benchmark::DoNotOptimize(out[slot].data());
    }
  }
  label(state, corpus);
}

void BM_Lookup(benchmark::State& state) {
  const Corpus& corpus = corpus_for(state);
  std::size_t lookups = 0;
  // Taken before the loop, so the difference counts any allocation made while the loop ran, not
  // only inside find.
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    for (const auto& entry : corpus.files.entries) benchmark::DoNotOptimize(corpus.files.find(entry.key));
    lookups += corpus.files.entries.size();
  }
  const std::size_t allocations = g_allocations.load() - before;
  state.counters["allocations_per_lookup"] = static_cast<double>(allocations) / static_cast<double>(lookups);
  // Any non-zero count fails the run, even though the per-lookup ratio is still recorded first.
  if (allocations != 0) state.SkipWithError("a lookup allocated");
  state.SetItemsProcessed(static_cast<std::int64_t>(lookups));
}

BENCHMARK(BM_FindAsset)->Arg(0)->Arg(1);
BENCHMARK(BM_BrotliOneShot)->Arg(0)->Arg(1);
BENCHMARK(BM_Lookup)->Arg(0)->Arg(1);

// Prints find_asset's throughput as a share of the one-shot decoder's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Records bytes_per_second under each run's name, such as "BM_FindAsset/0", for Finalize to
  // pair.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* arg : {"/0", "/1"}) {
      // A name with no recorded run reads as 0 through map::operator[]. A missing one-shot rate
      // skips the line; a missing find_asset rate prints 0.000. For example, 450 MB/s streamed
      // against 500 MB/s one-shot prints 0.900 of 500.0 MB/s.
      const double streamed = rates_["BM_FindAsset" + std::string(arg)];
      const double one_shot = rates_["BM_BrotliOneShot" + std::string(arg)];
      if (one_shot <= 0) continue;
      std::printf("find_asset / one-shot (%s): %.3f of %.1f MB/s (target >= 0.9)\n",
                  arg[1] == '0' ? "embedded table" : "6 MiB script corpus", streamed / one_shot, one_shot / 1e6);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
