// How reading a rule file, building the text rule's search, a DNS file lookup and the catalogue's parse grow with the number of entries.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "packet/DnsFile.h"
#include "packet/FilterRules.h"
#include "platform/IniFile.h"

namespace {

std::string Address(std::size_t i)
{
    return "10." + std::to_string(i >> 16 & 0xff) + "." + std::to_string(i >> 8 & 0xff) + "." + std::to_string(i & 0xff);
}

// The folder of this run's files, removed when the program ends.
struct ScratchFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("halvern-file-scale-" + std::to_string(::getpid()));
    ScratchFolder() { std::filesystem::create_directories(path); }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

// A file of n entries, written once per size and kind.
std::string WriteFile(const char* kind, std::size_t n, std::string (*entry)(std::size_t))
{
    static const ScratchFolder folder;
    const std::filesystem::path path = folder.path / (std::string(kind) + "-" + std::to_string(n) + ".txt");
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        out << "// Filter Rules\r\n// Check 'Source IP'\r\n\r\n";
        for (std::size_t i = 0; i < n; ++i)
            out << entry(i);
    }
    return path.string();
}

std::string RuleLine(std::size_t i) { return Address(i) + "\r\n"; }
std::string DnsLine(std::size_t i) { return Address(i) + "\thost" + std::to_string(i) + ".example\r\r\n"; }
std::string CatalogueSection(std::size_t i) { return "[x" + std::to_string(i) + "]\r\nName=N" + std::to_string(i) + "\r\n"; }

void RuleFileRead(benchmark::State& state)
{
    const std::string path = WriteFile("rules", static_cast<std::size_t>(state.range(0)), RuleLine);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadRuleValues(path));
    state.SetComplexityN(state.range(0));
}

void TextRuleReadAndBuild(benchmark::State& state)
{
    const std::string path = WriteFile("rules", static_cast<std::size_t>(state.range(0)), RuleLine);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadTextRuleValues(path));
    state.SetComplexityN(state.range(0));
}

void DnsFileLastRecord(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string path = WriteFile("dns", n, DnsLine);
    for (auto _ : state)
        benchmark::DoNotOptimize(LookupDnsFile(path, Address(n - 1)));
    state.SetComplexityN(state.range(0));
}

// The catalogue keeps the document it read last, so the parse and a lookup are measured on their own.
void CatalogueParse(benchmark::State& state)
{
    const std::string path = WriteFile("catalogue", static_cast<std::size_t>(state.range(0)), CatalogueSection);
    const std::string bytes = ReadWholeFile(path).value_or("");
    for (auto _ : state)
        benchmark::DoNotOptimize(IniValue(IniDocument::Parse(bytes), "17", "Name"));
    state.SetComplexityN(state.range(0));
}

}  // namespace

// Ten times the entries should cost about ten times the time: the fitted complexity says oN.
BENCHMARK(RuleFileRead)->RangeMultiplier(10)->Range(20'000, 2'000'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(TextRuleReadAndBuild)->RangeMultiplier(10)->Range(20'000, 200'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(DnsFileLastRecord)->RangeMultiplier(10)->Range(30'000, 300'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(CatalogueParse)->RangeMultiplier(10)->Range(20'000, 200'000)->Unit(benchmark::kMillisecond)->Complexity();
