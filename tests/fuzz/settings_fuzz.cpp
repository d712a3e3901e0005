// The settings file "ayarlar.json", read from a real data folder: a load never
// throws; a file that loads without a problem, saved again, loads as the same
// settings and saves as the same bytes; a damaged file is moved aside, never
// left for a later save to overwrite.

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/services/AppSettings.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

namespace fs = std::filesystem;
using app::AppSettings;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("velmaro-fuzz-settings-" + std::to_string(getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

void Clear() {
    for (const auto& entry : fs::directory_iterator(Folder()))
        fs::remove_all(entry.path());
}

AppSettings LoadBytes(std::string_view bytes) {
    Clear();
    std::ofstream(Folder() / AppSettings::FileName, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return AppSettings::Load(Folder());
}

}  // namespace

std::vector<Seed> Seeds() {
    AppSettings full;
    full.ArchiveRoot = "/mnt/arşiv";
    full.ArchiveId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    full.HotFolder = "/sıcak";
    full.Theme = "dark";
    full.Printer = "DNP \"DS620\"";
    full.LanKey = "c2VjcmV0";
    full.FifoQuotaGb = 0.25;
    return {
        {"full", Bytes(full.ToJson())},
        {"kinds", Bytes(R"({"studio_code":5,"lan_job_numbers":"false","buffer_policy":"fifo","output_dir":"Cikti2"})")},
        {"bom", Bytes("\xEF\xBB\xBF{\"fifo_quota_gb\":1e308}")}};
}

void TestOne(Input input) {
    NoThrow([&] {
        const AppSettings loaded = LoadBytes(Text(input));
        if (loaded.LoadProblem) {
            FUZZ_CHECK(!fs::exists(Folder() / AppSettings::FileName) ||
                       fs::is_directory(Folder() / AppSettings::FileName));
            FUZZ_CHECK(!loaded.SaveAutomatic(Folder()));
            return;
        }
        const std::string written = loaded.ToJson();
        const AppSettings reread = LoadBytes(written);
        FUZZ_CHECK(reread == loaded);
        FUZZ_CHECK(reread.ToJson() == written);
    });
}

}  // namespace velmaro::fuzz
