// The sensitive-word filter on a 10k-word lexicon and 200-unit chat lines, against the structures
// a user would pick: an Aho-Corasick automaton for "is there any word" and a trie walked from each
// position for "replace the longest word at each position"; both with the filter's normalisation
// and white-space skipping. A naive scan that tries every word is kept as a floor. The scripts'
// FilterHelper (case-folded buckets, no white-space skipping) masks a 1 KB text beside the
// framework filter and the naive scan.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <random>

#include "framework/data/EncodeHelper.h"
#include "framework/tools/SensitiveWordFilter.h"
#include "services/modules/WordFilters.h"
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

// A trie over the lexicon, with Aho-Corasick failure links. The root's edges are a direct table
// (every first unit), deeper nodes keep their few edges in a short list.
class WordAutomaton {
public:
    explicit WordAutomaton(const std::vector<std::u16string>& words) : rootNext_(65536, 0) {
        nodes_.emplace_back();
        for (const auto& w : words) {
            if (w.empty()) continue;
            uint32_t n = 0;
            for (char16_t u : w) {
                uint32_t c = Child(n, u);
                if (!c) {
                    c = uint32_t(nodes_.size());
                    nodes_.emplace_back();
                    nodes_[c].depth = nodes_[n].depth + 1;
                    if (n == 0) rootNext_[u] = c;
                    else nodes_[n].edges.push_back({u, c});
                }
                n = c;
            }
            nodes_[n].word = true;
        }
        // Failure links, breadth first; a node reports a word if any suffix state is a word.
        std::deque<uint32_t> queue;
        for (uint32_t u = 0; u < 65536; ++u)
            if (uint32_t c = rootNext_[u]) queue.push_back(c);
        while (!queue.empty()) {
            const uint32_t n = queue.front();
            queue.pop_front();
            nodes_[n].anyWord = nodes_[n].word || nodes_[nodes_[n].fail].anyWord;
            for (auto [u, c] : nodes_[n].edges) {
                uint32_t f = nodes_[n].fail;
                while (f && !Child(f, u)) f = nodes_[f].fail;
                const uint32_t to = Child(f, u);
                nodes_[c].fail = to != c ? to : 0;
                queue.push_back(c);
            }
        }
    }

    // Any word in the text, white space skipped.
    bool Has(std::u16string_view text) {
        const int length = SensitiveWordFilter::ConvertContent(text, convert_, output_);
        uint32_t state = 0;
        for (int i = 0; i < length; ++i) {
            const char16_t u = convert_[size_t(i)];
            if (u == 0) continue;
            uint32_t next;
            while (!(next = Child(state, u)) && state) state = nodes_[state].fail;
            state = next;
            if (nodes_[state].anyWord) return true;
        }
        return false;
    }

    // The longest word starting at each position, replaced, then the scan goes on behind it.
    std::u16string Replace(std::u16string_view text) {
        const int length = SensitiveWordFilter::ConvertContent(text, convert_, output_);
        for (int s = 0; s < length;) {
            int span = 0;
            uint32_t n = rootNext_[convert_[size_t(s)]];
            if (n && nodes_[n].word) span = 1;
            for (int p = s + 1; n && p < length; ++p) {
                const char16_t u = convert_[size_t(p)];
                if (u == 0) continue;
                n = Child(n, u);
                if (n && nodes_[n].word) span = p + 1 - s;
            }
            if (span) std::fill(output_.begin() + s, output_.begin() + s + span, u'*');
            s += span ? span : 1;
        }
        return std::u16string(output_.data(), size_t(length));
    }

private:
    struct Node {
        std::vector<std::pair<char16_t, uint32_t>> edges;
        uint32_t fail = 0;
        int depth = 0;
        bool word = false, anyWord = false;
    };
    uint32_t Child(uint32_t n, char16_t u) const {
        if (n == 0) return rootNext_[u];
        for (auto [e, c] : nodes_[n].edges)
            if (e == u) return c;
        return 0;
    }
    std::vector<uint32_t> rootNext_;
    std::vector<Node> nodes_;
    std::vector<char16_t> convert_, output_;
};

void BM_Automaton_Has(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    WordAutomaton a(c.words);
    SensitiveWordFilter f;
    f.LoadDictionary(c.words, u'*', true);
    for (const auto& line : c.lines)
        if (a.Has(line) != f.HasSensitiveWord(line) || a.Replace(line) != f.ReplaceSensitiveWord(line)) {
            state.SkipWithError("the automaton and the filter disagree");
            return;
        }
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(a.Has(c.lines[i++ % c.lines.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_Trie_Replace(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    WordAutomaton a(c.words);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(a.Replace(c.lines[i++ % c.lines.size()]));
    state.SetItemsProcessed(state.iterations());
}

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

// 1 KB of chat text: five lines and the start of a sixth.
std::u16string KiloText() {
    const Corpus& c = GetCorpus();
    std::u16string t;
    for (size_t i = 0; t.size() < 1024; ++i) t += c.lines[i % c.lines.size()];
    t.resize(1024);
    return t;
}

void BM_FilterHelper_Filter1K(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    std::string list;
    for (const auto& w : c.words) list += vantor::CoreFoundation::Utf16ToUtf8(w) + "\r\n";
    vantor::services::FilterHelper f;
    f.LoadWords(list);
    const std::u16string text = KiloText();
    if (f.Filter(std::u16string_view(text), u'*') == text) {
        state.SkipWithError("the 1 KB text holds no lexicon word");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(f.Filter(std::u16string_view(text), u'*'));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

void BM_Filter_Replace1K(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    SensitiveWordFilter f;
    f.LoadDictionary(c.words, u'*', true);
    const std::u16string text = KiloText();
    for (auto _ : state) benchmark::DoNotOptimize(f.ReplaceSensitiveWord(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

void BM_Naive_Replace1K(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    NaiveFilter f{&c.words, {}, {}};
    const std::u16string text = KiloText();
    for (auto _ : state) benchmark::DoNotOptimize(f.Replace(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

}  // namespace

BENCHMARK(BM_FilterHelper_Filter1K);
BENCHMARK(BM_Filter_Replace1K);
BENCHMARK(BM_Naive_Replace1K);
BENCHMARK(BM_Filter_Has);
BENCHMARK(BM_Automaton_Has);
BENCHMARK(BM_Naive_Has);
BENCHMARK(BM_Filter_Replace);
BENCHMARK(BM_Trie_Replace);
BENCHMARK(BM_Naive_Replace);
VANTOR_BENCHMARK_MAIN();
