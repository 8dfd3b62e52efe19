// Cost of the text rule (text.txt) for one 1,500-byte datagram, by the number of values, beside the value-by-value search.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "packet/FilterRules.h"

namespace {

constexpr std::size_t kDatagramBytes = 1500;

// Values such as users list: words, host names and paths of 6 to 15 letters, digits and dots.
std::vector<std::string> Values(std::size_t count)
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789./";
    std::mt19937 random(1);
    std::vector<std::string> values(count);
    for (std::string& value : values) {
        value.resize(6 + random() % 10);
        for (char& c : value)
            c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    return values;
}

// The datagrams a search reads to the end (none holds a value): an HTTP request, random bytes, and the values' prefixes one after another (the automaton's deepest walks).
enum class Payload { Text, Random, NearMisses };

std::string Datagram(Payload payload, const std::vector<std::string>& values)
{
    std::mt19937 random(2);
    std::string datagram;
    if (payload == Payload::Random) {
        while (datagram.size() < kDatagramBytes)
            datagram += static_cast<char>(random() % 256);
    } else if (payload == Payload::Text) {
        while (datagram.size() < kDatagramBytes)
            datagram += "GET /search?q=halvern+capture&lang=en HTTP/1.1\r\nHost: www.example.org\r\n"
                        "User-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: text/html\r\n\r\n";
    } else {
        while (datagram.size() < kDatagramBytes) {
            const std::string& value = values[random() % values.size()];
            datagram += value.substr(0, value.size() - 1) + "\x01";
        }
    }
    datagram.resize(kDatagramBytes);
    return datagram;
}

// What the text rule did before: each value searched for in turn.
bool ValueByValue(const std::vector<std::string>& values, std::string_view datagram)
{
    for (const std::string& value : values)
        if (datagram.find(value) != std::string_view::npos)
            return true;
    return false;
}

void Measure(benchmark::State& state, Payload payload, bool valueByValue)
{
    RuleValues rule;
    rule.opened = true;
    rule.values = Values(static_cast<std::size_t>(state.range(0)));
    rule.search = std::make_shared<const TextSearch>(rule.values);
    const std::string datagram = Datagram(payload, rule.values);
    if (ValueByValue(rule.values, datagram)) {
        state.SkipWithError("the datagram holds a value: the search would stop early");
        return;
    }
    for (auto _ : state) {
        const bool found = valueByValue ? ValueByValue(rule.values, datagram) : !PassesTextRule(rule, datagram);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datagram.size()));
    state.counters["states"] = static_cast<double>(rule.search->States());
}

void BM_TextRuleText(benchmark::State& state) { Measure(state, Payload::Text, false); }
void BM_TextRuleRandom(benchmark::State& state) { Measure(state, Payload::Random, false); }
void BM_TextRuleNearMisses(benchmark::State& state) { Measure(state, Payload::NearMisses, false); }
void BM_TextRuleValueByValueText(benchmark::State& state) { Measure(state, Payload::Text, true); }
BENCHMARK(BM_TextRuleText)->Arg(10)->Arg(1'000)->Arg(100'000);
BENCHMARK(BM_TextRuleRandom)->Arg(10)->Arg(1'000)->Arg(100'000);
BENCHMARK(BM_TextRuleNearMisses)->Arg(10)->Arg(1'000)->Arg(100'000);
BENCHMARK(BM_TextRuleValueByValueText)->Arg(10)->Arg(1'000)->Arg(100'000);

// Building the search, once per change of text.txt.
void BM_TextRuleBuild(benchmark::State& state)
{
    const std::vector<std::string> values = Values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        TextSearch search(values);
        benchmark::DoNotOptimize(search.States());
    }
}
BENCHMARK(BM_TextRuleBuild)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
