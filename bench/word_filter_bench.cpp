// The sensitive-word filter against a naive scan that tries every lexicon word, on a 10k-word
// lexicon and 200-unit chat lines. Both sides use the same normalisation and the same matcher.
#include <benchmark/benchmark.h>

#include <random>

#include "framework/SensitiveWordFilter.h"
#include "support/BenchTypes.h"

using vantor::CoreFoundation::SensitiveWordFilter;

namespace {

struct Corpus {
    std::vector<std::u16string> words;
    std::vector<std::u16string> lines;
};

// Words and lines drawn from a CJK block of 2,000 characters plus ASCII letters and spaces, the
// mix chat text has; a few lines hold a lexicon word.
const Corpus& GetCorpus() {
    static Corpus c = [] {
        Corpus out;
        std::mt19937 rng(7);
        auto unit = [&](bool ascii) -> char16_t {
            if (ascii) return char16_t(u'a' + rng() % 26);
            return char16_t(0x4E00 + rng() % 2000);
        };
        for (int i = 0; i < 10000; ++i) {
            std::u16string w;
            size_t len = 2 + rng() % 4;
            bool ascii = rng() % 4 == 0;
            if (ascii) len += 2;
            for (size_t k = 0; k < len; ++k) w.push_back(unit(ascii));
            out.words.push_back(std::move(w));
        }
        for (int i = 0; i < 64; ++i) {
            std::u16string line;
            while (line.size() < 200) {
                uint32_t r = rng() % 10;
                line.push_back(r == 0 ? u' ' : unit(r < 4));
            }
            if (i % 8 == 0) line.replace(100, out.words[i].size(), out.words[i]);
            out.lines.push_back(std::move(line));
        }
        return out;
    }();
    return c;
}

// The baseline: for every start position, try every word of the lexicon.
struct NaiveFilter {
    const std::vector<std::u16string>* words;
    std::vector<char16_t> convert, output;

    int MatchAt(int start, int length) const {
        int offset = 0;
        for (const auto& w : *words)
            if (w[0] == convert[start] && SensitiveWordFilter::IsMatch(convert.data(), length, start, w, offset))
                return offset;
        return 0;
    }
    bool Has(std::u16string_view text) {
        int length = SensitiveWordFilter::ConvertContent(text, convert, output);
        for (int s = 0; s < length; ++s)
            if (MatchAt(s, length)) return true;
        return false;
    }
    std::u16string Replace(std::u16string_view text) {
        int length = SensitiveWordFilter::ConvertContent(text, convert, output);
        for (int s = 0; s < length;) {
            int span = MatchAt(s, length);
            if (span) std::fill(output.begin() + s, output.begin() + s + span, u'*');
            s += span ? span : 1;
        }
        return std::u16string(output.data(), size_t(length));
    }
};

void BM_Filter_Has(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    SensitiveWordFilter f;
    f.LoadDictionary(c.words, u'*', true);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.HasSensitiveWord(c.lines[i++ % c.lines.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_Naive_Has(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    NaiveFilter f{&c.words, {}, {}};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.Has(c.lines[i++ % c.lines.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_Filter_Replace(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    SensitiveWordFilter f;
    f.LoadDictionary(c.words, u'*', true);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.ReplaceSensitiveWord(c.lines[i++ % c.lines.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_Naive_Replace(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    NaiveFilter f{&c.words, {}, {}};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.Replace(c.lines[i++ % c.lines.size()]));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Filter_Has);
BENCHMARK(BM_Naive_Has);
BENCHMARK(BM_Filter_Replace);
BENCHMARK(BM_Naive_Replace);
VANTOR_BENCHMARK_MAIN();
