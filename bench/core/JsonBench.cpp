// The core JSON reader and writer against nlohmann::json (Debian's
// nlohmann-json3-dev, a reference only) on the same document in the same run:
//  - json-read: the text of about 40 MB of job records parsed by both;
//  - json-write: the same records, built in memory with typed numbers, written
//    indented and ASCII-only by both (ours: shortest round-trip floats, CR LF,
//    strict escaping; nlohmann: dump(2, ' ', ensure_ascii));
//  - json-read-keys-N: one object of N keys, for the cost per key from a
//    thousand to a million keys (printed per key, and as the ratio of the cost
//    per key at a million keys to that at a thousand), in processor time of the
//    thread, so that other processes on the core do not lengthen the long runs.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "base/Json.h"
#include "support/SideBySide.h"

namespace {

namespace json = velmaro::json;

const std::vector<std::string> Names = {"Ayşe Yılmaz", "Mehmet Öztürk", "Şükrü Işık",    "Gülşen Çelik",
                                        "Zeynep Kaya", "Ömer Doğan",    "İbrahim Aslan", "Elif Şahin"};

// One job record: text with letters beyond ASCII and characters that the strict
// escaping replaces, integers, and floats with many digits.
json::Value Record(int i) {
    json::Object frames;
    json::Array frameList;
    for (int f = 0; f < 3; ++f) {
        json::Object face{{"x", 0.41 + f * 0.013}, {"y", 0.22 + i * 1e-7}, {"w", 0.18}, {"h", 0.27 + f * 1e-5}};
        frameList.push_back(
            json::Object{{"file", "IMG_" + std::to_string(1000 + i % 9000) + "_" + std::to_string(f) + ".JPG"},
                         {"width", 6000},
                         {"height", 4000},
                         {"sharpness", 0.123456789 * (i % 97) + f},
                         {"exposure", -0.33 * f},
                         {"face", json::Value(std::move(face))}});
    }
    json::Array scores;
    for (int k = 0; k < 5; ++k)
        scores.push_back(json::Value(1.0 / (i + k + 3)));
    return json::Object{{"job_no", "K7M-24" + std::to_string(10 + i % 40) + "-" + std::to_string(i)},
                        {"customer", Names[static_cast<size_t>(i) % Names.size()]},
                        {"phone", "0532 " + std::to_string(100 + i % 900) + " 45 67"},
                        {"created", "2024-05-02T14:03:07.1234567+03:00"},
                        {"state", "basildi"},
                        {"copies", i % 8},
                        {"scores", json::Value(std::move(scores))},
                        {"frames", json::Value(std::move(frameList))},
                        {"note", "Müşteri \"acil\" istedi & <kargo> 'yarın'"}};
}

const json::Value& Records() {
    static const json::Value records = [] {
        json::Array items;
        for (int i = 0; i < 40000; ++i)
            items.push_back(Record(i));
        return json::Value(json::Object{{"schema", "velmaro.bench"}, {"records", json::Value(std::move(items))}});
    }();
    return records;
}

json::WriteOptions Written() {
    json::WriteOptions options;
    options.MaxDepth = 16;
    return options;  // indented by two spaces, CR LF, strict escaping, shortest floats
}

const std::string& RecordsText() {
    static const std::string text = json::Write(Records(), Written());
    return text;
}

// The same tree for nlohmann, numbers typed as in ours.
nlohmann::json ToNlohmann(const json::Value& value) {
    switch (value.GetKind()) {
        case json::Value::Kind::Null: return nullptr;
        case json::Value::Kind::Bool: return value.AsBool();
        case json::Value::Kind::String: return value.AsString();
        case json::Value::Kind::Raw: return nlohmann::json::parse(value.AsRaw().Json);
        case json::Value::Kind::Number:
            if (value.AsNumber().GetKind() == json::Number::Kind::Integer) return value.AsNumber().ToInt64();
            return value.AsNumber().ToDouble();
        case json::Value::Kind::Array: {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& item : value.AsArray())
                out.push_back(ToNlohmann(item));
            return out;
        }
        case json::Value::Kind::Object: {
            nlohmann::json out = nlohmann::json::object();
            for (const auto& member : value.AsObject())
                out[member.Name] = ToNlohmann(member.Val);
            return out;
        }
    }
    return nullptr;
}

void BM_Read(benchmark::State& state) {
    const std::string& text = RecordsText();
    if (json::Write(json::Parse(text), Written()) != text) {  // read numbers keep their text
        state.SkipWithError("the document does not read back to the same text");
        return;
    }
    state.counters["megabytes"] = static_cast<double>(text.size()) / 1e6;
    velmaro::bench::SideBySide(
        state, "json-read", [&] { benchmark::DoNotOptimize(json::Parse(text)); },
        [&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
}

void BM_Write(benchmark::State& state) {
    const nlohmann::json theirs = ToNlohmann(Records());
    const json::WriteOptions options = Written();
    velmaro::bench::SideBySide(
        state, "json-write", [&] { benchmark::DoNotOptimize(json::Write(Records(), options)); },
        [&] { benchmark::DoNotOptimize(theirs.dump(2, ' ', true)); });
}

std::string ManyKeys(int64_t keys) {
    std::string document = "{";
    for (int64_t i = 0; i < keys; ++i) {
        if (i > 0) document += ",";
        document += "\"stage_" + std::to_string(i) + "\": 1.5";
    }
    return document + "}";
}

void BM_ReadKeys(benchmark::State& state) {
    const int64_t keys = state.range(0);
    const std::string text = ManyKeys(keys);
    velmaro::bench::SideBySideMeasured(
        state, "json-read-keys-" + std::to_string(keys),
        [&] { return velmaro::bench::ThreadCpuSecondsOf([&] { benchmark::DoNotOptimize(json::Parse(text)); }); },
        [&] {
            return velmaro::bench::ThreadCpuSecondsOf([&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
        });
    const auto& result = velmaro::bench::Results()["json-read-keys-" + std::to_string(keys)];
    state.counters["ours_ns_per_key"] = result.OursSeconds.Median * 1e9 / static_cast<double>(keys);
    state.counters["ref_ns_per_key"] = result.ReferenceSeconds.Median * 1e9 / static_cast<double>(keys);
}

BENCHMARK(BM_Read)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKeys)->Arg(1000)->Iterations(201)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadKeys)->Arg(32000)->Iterations(21)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadKeys)->Arg(1000000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintCostPerKey() {
    const auto& results = velmaro::bench::Results();
    auto perKey = [&](const char* path, int64_t keys, bool ours) {
        const auto& result = results.at(path);
        return (ours ? result.OursSeconds.Median : result.ReferenceSeconds.Median) * 1e9 / static_cast<double>(keys);
    };
    if (results.count("json-read-keys-1000") == 0 || results.count("json-read-keys-1000000") == 0) return;
    for (bool ours : {true, false}) {
        const double small = perKey("json-read-keys-1000", 1000, ours);
        const double large = perKey("json-read-keys-1000000", 1000000, ours);
        std::printf("per-key %s: %.0f ns at 1000 keys, %.0f ns at 1000000 keys, growth %.2fx\n",
                    ours ? "ours" : "nlohmann", small, large, large / small);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintCostPerKey();
    velmaro::bench::PrintRatios();
    return 0;
}
