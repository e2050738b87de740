// Escape, unescape and split throughput on path-like and escape-heavy text, each beside memcpy of the
// same number of bytes between buffers of the same size. Prints one tab-separated row per case:
// row, case, codec, memcpy, ratio, target, met; a case without figures says so on stderr and makes the
// exit status 1.
//   codec_bench [--smoke] [Google Benchmark's flags]
// --smoke: the 4 KiB cases only, one short repetition each; the test command runs it to see that the
// benchmark still runs to its end.
#include "wire/codec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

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
        auto op = c.op == "escape" ? BM_Escape : c.op == "unescape" ? BM_Unescape : BM_Split;
        benchmark::RegisterBenchmark(Name("codec", c).c_str(), op, &c);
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
        double copy = collector.Seconds(Name("memcpy", c));
        if (codec <= 0 || copy <= 0)
        {
            std::fprintf(stderr, "codec_bench: no figures for %s, %s, %s\n", c.op.c_str(), KindName(c.kind),
                         SizeName(c.size).c_str());
            status = 1;
            continue;
        }
        double ratio = copy / codec;
        double target = c.kind == Kind::PathLike ? 0.25 : 0.05;
        double gb = double(c.input.size()) / 1e9;
        std::printf("5\t%s, %s, %s\t%.2f GB/s\t%.2f GB/s\t%.3f\t>= %.2f\t%s\n", c.op.c_str(),
                    KindName(c.kind), SizeName(c.size).c_str(), gb / codec, gb / copy, ratio, target,
                    ratio >= target ? "yes" : "NO");
    }
    benchmark::Shutdown();
    return status;
}
