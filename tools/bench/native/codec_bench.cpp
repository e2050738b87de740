// Escape, unescape and split throughput on path-like and escape-heavy text, each against the faster of
// two baselines doing the same work on the same bytes (one byte at a time, and with the C library's
// byte search), with memcpy of the same number of bytes as an unjudged ceiling. Prints tab-separated
// rows: row, case, codec, baseline, ratio, target, met; a case without figures says so on stderr and
// makes the exit status 1.
//   codec_bench [--smoke] [Google Benchmark's flags]
// --smoke: the 4 KiB cases only, one short repetition each; the test command runs it to see that the
// benchmark still runs to its end.
#include "wire/codec.h"
#include "wire/codec_scalar.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// The codec's throughput over the faster baseline's. Splitting searches with the C library itself and
// counts the lines first to place them once, so it is held to half the plain search.
constexpr double kTarget = 1.0;
constexpr double kSplitTarget = 0.5;

enum class Kind
{
    PathLike,
    EscapeHeavy
};

const char* KindName(Kind kind)
{
    return kind == Kind::PathLike ? "path-like" : "escape-heavy";
}

// Deterministic, so every run measures the same bytes.
class Pseudo
{
  public:
    unsigned Next(unsigned bound)
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return unsigned((state_ >> 33) % bound);
    }

  private:
    unsigned long long state_ = 42;
};

// Path-like: what "ok", "sel" and "folder" carry, a backslash every few to a dozen bytes. Escape-heavy:
// every byte is one of the four escaped ones.
std::string RawText(Kind kind, size_t bytes)
{
    static const char kSpecial[] = {'\\', '\t', '\n', '\r'};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789 _-.";
    Pseudo random;
    std::string text;
    text.reserve(bytes);
    if (kind == Kind::EscapeHeavy)
    {
        while (text.size() < bytes)
            text += kSpecial[random.Next(4)];
        return text;
    }
    while (text.size() < bytes)
    {
        text += "C:\\Users\\someone\\Documents";
        for (unsigned depth = 1 + random.Next(4); depth > 0; --depth)
        {
            text += '\\';
            for (unsigned n = 3 + random.Next(10); n > 0; --n)
                text += kLetters[random.Next(sizeof(kLetters) - 1)];
        }
        text += ".txt";
    }
    text.resize(bytes);
    return text;
}

// A stream of whole messages as the peer sends them: lines of about a hundred escaped bytes.
std::string Stream(Kind kind, size_t bytes)
{
    std::string raw = RawText(kind, bytes);
    std::string stream;
    for (size_t at = 0; at < raw.size() && stream.size() < bytes; at += 100)
        orv::AppendMessage(stream, {"sel", raw.substr(at, 100)});
    stream.resize(bytes);
    stream.back() = '\n';
    return stream;
}

struct Case
{
    std::string op;
    Kind kind;
    size_t size;
    std::string input;
};

std::vector<Case>& Cases()
{
    static std::vector<Case> cases;
    return cases;
}

void BM_Memcpy(benchmark::State& state, const Case* c)
{
    std::string source = c->input;
    std::string target(source.size(), '\0');
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BM_Escape(benchmark::State& state, const Case* c)
{
    for (auto _ : state)
    {
        std::string out = orv::EscapeField(c->input);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->input.size()));
}

void BM_Unescape(benchmark::State& state, const Case* c)
{
    for (auto _ : state)
    {
        std::string out = orv::UnescapeField(c->input);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->input.size()));
}

// One read's worth: the bytes go into the receive buffer and come out as lines, as in the pipe channel.
void BM_Split(benchmark::State& state, const Case* c)
{
    orv::ReceiveBuffer buffer;
    for (auto _ : state)
    {
        buffer.Append(c->input);
        std::vector<std::string> lines = orv::SplitMessages(buffer);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->input.size()));
}

// The baselines do the same work on the same bytes, the simplest correct way: one byte at a time
// (the codec's own scalar kernels, as it runs where there are no vector kernels), or with the C
// library's byte search for the escaped bytes.
std::string ScalarEscape(const std::string& in)
{
    const char* end = in.data() + in.size();
    std::string out(in.size() + orv::kernels::CountEscapedScalar(in.data(), end), '\0');
    orv::kernels::EscapeScalar(out.data(), in.data(), end);
    return out;
}

std::string ScalarUnescape(const std::string& in)
{
    std::string out(in.size(), '\0');
    out.resize(
        size_t(orv::kernels::UnescapeScalar(out.data(), in.data(), in.data() + in.size()) - out.data()));
    return out;
}

// Lines cut off the front of the received bytes, a CR before the LF dropped on a non-empty line.
std::vector<std::string> ScalarSplit(std::string& bytes)
{
    std::vector<std::string> lines;
    lines.reserve(orv::kernels::CountLineFeedsScalar(bytes.data(), bytes.data() + bytes.size()));
    size_t start = 0;
    for (size_t at = 0; at < bytes.size(); ++at)
    {
        if (bytes[at] != '\n')
            continue;
        size_t end = at > start && bytes[at - 1] == '\r' ? at - 1 : at;
        lines.emplace_back(bytes, start, end - start);
        start = at + 1;
    }
    bytes.erase(0, start);
    return lines;
}

// The next of the four escaped bytes from each one's own search, each searched again only once passed.
std::string SearchEscape(const std::string& in)
{
    static const char kSpecial[] = {'\\', '\t', '\n', '\r'};
    const char* end = in.data() + in.size();
    const char* next[4];
    for (int i = 0; i < 4; ++i)
    {
        const void* found = std::memchr(in.data(), kSpecial[i], in.size());
        next[i] = found ? static_cast<const char*>(found) : end;
    }
    std::string out;
    out.reserve(in.size() + in.size() / 8);
    const char* from = in.data();
    for (;;)
    {
        int first = int(std::min_element(next, next + 4) - next);
        const char* at = next[first];
        out.append(from, size_t(at - from));
        if (at == end)
            return out;
        out += '\\';
        out += orv::kernels::EscapeLetter(*at);
        from = at + 1;
        const void* found = std::memchr(from, kSpecial[first], size_t(end - from));
        next[first] = found ? static_cast<const char*>(found) : end;
    }
}

std::string SearchUnescape(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    const char* from = in.data();
    const char* end = from + in.size();
    while (from < end)
    {
        const void* found = std::memchr(from, '\\', size_t(end - from));
        const char* at = found ? static_cast<const char*>(found) : end;
        out.append(from, size_t(at - from));
        if (at == end)
            break;
        // A backslash at the very end stands for itself.
        if (at + 1 == end)
        {
            out += '\\';
            break;
        }
        out += orv::kernels::kUnescapedByte[static_cast<unsigned char>(at[1])];
        from = at + 2;
    }
    return out;
}

std::vector<std::string> SearchSplit(std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (const void* found; (found = std::memchr(bytes.data() + start, '\n', bytes.size() - start));)
    {
        size_t at = size_t(static_cast<const char*>(found) - bytes.data());
        size_t end = at > start && bytes[at - 1] == '\r' ? at - 1 : at;
        lines.emplace_back(bytes, start, end - start);
        start = at + 1;
    }
    bytes.erase(0, start);
    return lines;
}

template <std::string (*Op)(const std::string&)> void BM_Text(benchmark::State& state, const Case* c)
{
    for (auto _ : state)
    {
        std::string out = Op(c->input);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->input.size()));
}

template <std::vector<std::string> (*Op)(std::string&)> void BM_Lines(benchmark::State& state, const Case* c)
{
    std::string buffer;
    for (auto _ : state)
    {
        buffer.append(c->input);
        std::vector<std::string> lines = Op(buffer);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->input.size()));
}

// The median of the repetitions; with a single repetition, which has no aggregates, its one run.
class Collector : public benchmark::BenchmarkReporter
{
  public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medianSeconds[run.run_name.function_name] = seconds;
            else if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                runSeconds[run.run_name.function_name] = seconds;
        }
    }
    double Seconds(const std::string& name) const
    {
        auto median = medianSeconds.find(name);
        if (median != medianSeconds.end())
            return median->second;
        auto run = runSeconds.find(name);
        return run != runSeconds.end() ? run->second : 0;
    }

  private:
    std::map<std::string, double> medianSeconds;
    std::map<std::string, double> runSeconds;
};

std::string SizeName(size_t bytes)
{
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

std::string Name(const char* what, const Case& c)
{
    return std::string(what) + "/" + c.op + "/" + KindName(c.kind) + "/" + std::to_string(c.size);
}

} // namespace

int main(int argc, char** argv)
{
    bool smoke = false;
    std::vector<char*> passed;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else
            passed.push_back(argv[i]);
    }
    std::vector<size_t> sizes = {4096, 1 << 20};
    if (smoke)
        sizes.resize(1);
    for (Kind kind : {Kind::PathLike, Kind::EscapeHeavy})
    {
        for (size_t size : sizes)
        {
            std::string raw = RawText(kind, size);
            Cases().push_back({"escape", kind, size, raw});
            Cases().push_back({"unescape", kind, size, orv::EscapeField(raw)});
            Cases().push_back({"split", kind, size, Stream(kind, size)});
        }
    }
    for (const Case& c : Cases())
    {
        benchmark::RegisterBenchmark(Name("memcpy", c).c_str(), BM_Memcpy, &c);
        bool escape = c.op == "escape";
        bool unescape = c.op == "unescape";
        benchmark::RegisterBenchmark(Name("codec", c).c_str(),
                                     escape     ? BM_Escape
                                     : unescape ? BM_Unescape
                                                : BM_Split,
                                     &c);
        benchmark::RegisterBenchmark(Name("scalar", c).c_str(),
                                     escape     ? BM_Text<ScalarEscape>
                                     : unescape ? BM_Text<ScalarUnescape>
                                                : BM_Lines<ScalarSplit>,
                                     &c);
        benchmark::RegisterBenchmark(Name("search", c).c_str(),
                                     escape     ? BM_Text<SearchEscape>
                                     : unescape ? BM_Text<SearchUnescape>
                                                : BM_Lines<SearchSplit>,
                                     &c);
    }

    // Defaults first, so the command line can override them.
    std::vector<char*> args = {argv[0]};
    std::vector<std::string> defaults = {"--benchmark_repetitions=9",
                                         "--benchmark_enable_random_interleaving=true",
                                         "--benchmark_min_time=0.05"};
    if (smoke)
        defaults = {"--benchmark_repetitions=1", "--benchmark_min_time=0.01"};
    for (std::string& flag : defaults)
        args.push_back(flag.data());
    args.insert(args.end(), passed.begin(), passed.end());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    int status = 0;
    for (const Case& c : Cases())
    {
        double codec = collector.Seconds(Name("codec", c));
        double scalar = collector.Seconds(Name("scalar", c));
        double search = collector.Seconds(Name("search", c));
        double copy = collector.Seconds(Name("memcpy", c));
        if (codec <= 0 || scalar <= 0 || search <= 0 || copy <= 0)
        {
            std::fprintf(stderr, "codec_bench: no figures for %s, %s, %s\n", c.op.c_str(), KindName(c.kind),
                         SizeName(c.size).c_str());
            status = 1;
            continue;
        }
        // Against the faster baseline of this run.
        bool searched = search < scalar;
        double baseline = searched ? search : scalar;
        double ratio = baseline / codec;
        double target = c.op == "split" ? kSplitTarget : kTarget;
        double gb = double(c.input.size()) / 1e9;
        std::string what = c.op + ", " + KindName(c.kind) + ", " + SizeName(c.size);
        std::printf("5\t%s vs %s\t%.2f GB/s\t%.2f GB/s\t%.3f\t>= %.2f\t%s\n", what.c_str(),
                    searched ? "memchr" : "scalar", gb / codec, gb / baseline, ratio, target,
                    ratio >= target ? "yes" : "NO");
        std::printf("5\t  memcpy of the same bytes (ceiling)\t%.2f GB/s\t%.2f GB/s\t%.3f\t-\tyes\n",
                    gb / codec, gb / copy, copy / codec);
    }
    benchmark::Shutdown();
    return status;
}
