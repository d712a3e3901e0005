#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/contracts/ModelManifest.h"
#include "core/models/ModelStore.h"
#include "support/TempDir.h"

namespace velmaro::ui {
namespace {

namespace fs = std::filesystem;

const fs::path Portrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// The model folder of this machine when it holds the real networks a job needs.
std::optional<fs::path> RealModels() {
    const fs::path folder = models::ModelStore::DefaultDirectory();
    const ModelManifest manifest = ModelManifest::LoadEmbedded();
    for (const char* id : {"yunet", "face-landmarker", "modnet-int8"}) {
        if (!fs::exists(folder / static_cast<const std::string&>(manifest.Get(id).File))) return std::nullopt;
    }
    return folder;
}

std::string Text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One unattended run of the built program on a card holding one real portrait,
// in a home, data folder and runtime folder of its own.
struct ScriptedRun {
    velmaro::testing::TempDir Dir;
    int ExitCode = -1;
    std::string Log;

    ScriptedRun(const fs::path& models, const std::string& theme) {
        fs::create_directories(Dir / "card" / "DCIM");
        fs::copy_file(Portrait, Dir / "card" / "DCIM" / "IMG_0001.jpg");
        fs::create_directories(Dir / "run");
        ::chmod((Dir / "run").c_str(), 0700);
        Again(models, theme, "--edit-demo --extra-shots");
    }

    // Runs the program once more over the same card and folders.
    void Again(const fs::path& models, const std::string& theme, const std::string& extra = "") {
        std::string options;
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) options += std::string(" ") + name + "='" + value + "'";
        }
        fs::remove(Dir / "log.txt");
        const std::string command =
            "env -i PATH=/usr/bin:/bin HOME='" + (Dir / "home").string() + "' VELMARO_HOME='" +
            (Dir / "data").string() + "' XDG_RUNTIME_DIR='" + (Dir / "run").string() + "' VELMARO_MODELS='" +
            models.string() + "'" + options +
            " timeout 900 '" VELMARO_BINARY_DIR "/bin/Velmaro' --headless --auto --exit --no-lan --folder '" +
            (Dir / "card").string() + "' --shots '" + (Dir / "shots").string() + "' --log '" +
            (Dir / "log.txt").string() + "' --theme " + theme + " " + extra + " >'" + (Dir / "out").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        Log = Text(Dir / "log.txt");
        // A job mover the program started would outlive it: it is ended by the pid it logged.
        std::smatch started;
        if (std::regex_search(Log, started, std::regex("velmaro-mostrel başlatıldı \\(pid ([0-9]+)\\)"))) {
            ::kill(std::stoi(started[1].str()), SIGTERM);
        }
    }

    // The sheet the run wrote, from its output line.
    std::optional<fs::path> Sheet() const {
        std::smatch line;
        if (!std::regex_search(Log, line,
                               std::regex("dosyaya kaydedildi: (\\S+\\.pdf) \\(1:1, 300 dpi\\) · ([^\\n]+) \\(")))
            return std::nullopt;
        return fs::path(line[2].str()) / line[1].str();
    }

    std::vector<std::string> Shots() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir / "shots"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The mean grey of a picture, 0 to 255.
double Brightness(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            sum += qGray(image.pixel(x, y));
    return sum / (((image.height() + 3) / 4) * ((image.width() + 3) / 4));
}

class ProgramRunTest : public ::testing::TestWithParam<const char*> {};

// The program's main job: a real portrait through the real networks to a
// printed sheet as PDF, documented by its screenshots in the chosen theme.
TEST_P(ProgramRunTest, AScriptedRunMakesASheetFromARealPortrait) {
    const std::optional<fs::path> models = RealModels();
    if (!models) GTEST_SKIP() << "converted networks not found (tools/fetch-models.py)";
    if (!fs::exists(Portrait)) GTEST_SKIP() << "missing " << Portrait;
    const std::string theme = GetParam();
    ScriptedRun run(*models, theme);
    ASSERT_EQ(run.ExitCode, 0) << run.Log << Text(run.Dir / "out");
    EXPECT_NE(run.Log.find("otomatik çalıştırma bitti; kapanıyor"), std::string::npos) << run.Log;
    // The off-screen platform's remark on every window is not passed on to the operator.
    EXPECT_EQ(Text(run.Dir / "out").find("propagateSizeHints"), std::string::npos) << Text(run.Dir / "out");

    // The sheet: a 13 × 18 cm page with the photos on it.
    const std::optional<fs::path> sheet = run.Sheet();
    ASSERT_TRUE(sheet && fs::exists(*sheet)) << run.Log;
    const fs::path page = run.Dir / "page";
    ASSERT_EQ(
        std::system(("pdftoppm -r 30 -png -singlefile '" + sheet->string() + "' '" + page.string() + "'").c_str()), 0);
    const QImage seen(QString::fromStdString(page.string() + ".png"));
    EXPECT_EQ(seen.size(), QSize(154, 213));  // 130 × 180 mm at 30 dpi
    int inked = 0;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            inked += qGray(seen.pixel(x, y)) < 200 ? 1 : 0;
    EXPECT_GT(inked, seen.width() * seen.height() / 10) << "the photos are missing from the page";

    // The screenshots: the run's steps in order at 1366 × 768, then the
    // settings sections at 1120 × 720, all at 96 dpi in the theme's colours.
    const std::string tag = theme == "dark" ? "koyu" : "acik";
    std::vector<std::string> steps = {"e1-kareler", "e1-gozler-100", "e3-paket",   "e4-bas",         "e2-isik",
                                      "e2-maske",   "e2-rotus",      "e2-kilavuz", "e4-duzeltilmis", "bitti"};
    // A job whose checks are not all green stops in review first.
    if (run.Log.find(", uyum pass,") == std::string::npos) steps.insert(steps.begin() + 3, "e2-isle");
    const std::vector<std::pair<const char*, std::string>> windows = {
        {"1366x768", "e5-arsiv"}, {"1120x720", "e6-paketler"}, {"1120x720", "e6-mostrel"}, {"1120x720", "e6-icag"}};
    std::vector<std::string> expected;
    int number = 0;
    const auto name = [&](const char* size, const std::string& step) {
        ++number;
        return std::string(size) + "-" + tag + "-" + (number < 10 ? "0" : "") + std::to_string(number) + "-" + step +
               ".png";
    };
    for (const std::string& step : steps)
        expected.push_back(name("1366x768", step));
    for (const auto& [size, window] : windows)
        expected.push_back(name(size, window));
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> shots = run.Shots();
    ASSERT_EQ(shots, expected) << run.Log;
    const QColor surface(theme == "dark" ? "#1A1D25" : "#FFFFFF");
    for (const std::string& file : shots) {
        const QImage shot(QString::fromStdString((run.Dir / "shots" / file).string()));
        const bool main = file.find("-e5-") == std::string::npos && file.find("-e6-") == std::string::npos;
        EXPECT_EQ(shot.size(), file.rfind("1366x768-", 0) == 0 ? QSize(1366, 768) : QSize(1120, 720)) << file;
        EXPECT_EQ(shot.dotsPerMeterX(), 3780) << file;
        if (main) {
            EXPECT_EQ(QColor(shot.pixel(1200, 12)), surface) << file << " menu bar";
        }
        EXPECT_EQ(Brightness(shot) < 100, theme == "dark") << file << " " << Brightness(shot);
    }

    // The extra sequence reprinted the customer's job and prepared its digital files.
    EXPECT_NE(run.Log.find("otomatik tekrar baskı ves6: True "), std::string::npos) << run.Log;
    // The portrait is too small for a Schengen sheet: that reprint fails and the sequence goes on.
    EXPECT_NE(run.Log.find("otomatik tekrar baskı schengen8: False "), std::string::npos) << run.Log;
    EXPECT_NE(run.Log.find("otomatik dijital hazırlık: "), std::string::npos) << run.Log;

    // The card boundary moved past the portrait: the same card again has nothing new.
    run.Again(*models, theme);
    EXPECT_EQ(run.ExitCode, 1) << run.Log;
    EXPECT_NE(run.Log.find("otomatik: kartta işlenecek yeni kare yok"), std::string::npos) << run.Log;
}

INSTANTIATE_TEST_SUITE_P(Themes, ProgramRunTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace velmaro::ui
