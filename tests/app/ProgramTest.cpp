/*
 * Runs the built program as a separate process and judges it from outside, by exit code, output,
 * log and the files left in the data folder. Run builds a shell command with a cleared
 * environment, waits for it, and reads back the two redirected streams. Tests prepare the data
 * folder or models_ first and call Run afterwards. The package check serves as the run that ends
 * by itself. Exit code 0 covers runs with warnings, 2 a faulty command line and 1 a log that
 * cannot be opened.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <regex>
#include <sstream>
#include <vector>

#include "app/SettingsFixture.h"
#include "core/models/ModelStore.h"
#include "support/ModelFolders.h"

namespace velmaro::app {
namespace {

// The sanitizer settings of the test run (leak suppressions among them) reach the program too.
std::string SanitizerOptions() {
    // Collects the variables that are set as NAME='value', each with a leading space, so the
    // result can be spliced into a command. It stays empty when none is set.
    std::string options;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) options += std::string(" ") + name + "='" + value + "'";
    }
    return options;
}

// ExitCode is -1 when the command did not end through a normal exit.
struct RunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Starts the built program with a data folder and a home of its own, and no
// other environment than the path.
class ProgramTest : public testing::UserFolders {
protected:
    // Values and arguments are only wrapped in single quotes for the shell, so they may not
    // contain one themselves. The output files lie beside the data folder, not in it, which keeps
    // them out of DataFiles().
    RunResult Run(const std::vector<std::string>& arguments) {
        std::string command = "env -i PATH=/usr/bin:/bin VELMARO_MODELS='" + models_.string() + "' HOME='" +
                              (dir_ / "home").string() + "' XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                              "' VELMARO_HOME='" + Data().string() + "' '" VELMARO_BINARY_DIR "/bin/Velmaro'";
        // env takes assignments only before the program name, so the options go in just ahead of
        // it. The searched text starts with a space and a quote, which the assignments never have
        // because their quote follows an equals sign.
        command.insert(command.find(" '" VELMARO_BINARY_DIR), SanitizerOptions());
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        command += " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
        // Blocks until the command has ended, so both files are complete when they are read.
        const int status = std::system(command.c_str());
        // The result is a wait status, not the exit code: on Linux, exit code 2 arrives as 512 and
        // has to be unpacked.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::ReadFile(dir_ / "out"),
                testing::ReadFile(dir_ / "err")};
    }

    // dir_ belongs to the base class and is therefore ready here. The path is only named; the
    // folder is not created.
    std::filesystem::path models_ = dir_ / "modeller";  // empty unless a test fills it
};

// Columns are id, paper, number of cells, the horizontal and vertical gap really used, and notes.
// For biyo4 two 50 mm prints plus 2 mm need 102 mm on a 100 mm side, so the horizontal gap drops
// to 0, while 60+2+60 fits into 150. For abd6 two and three prints of 50.8 mm fill 101.6×152.4 mm
// exactly, so both gaps drop. Lines without a note still end in a space.
const std::string DefaultReport =
    "biyo4      10x15  4 hücre boşluk 0/2 mm tr-biometric: yatayda 2 mm boşluk sığmadı → 0 mm (bitişik, ortak kesim çizgisi).\n"
    "ves6       13x18  6 hücre boşluk 2/2 mm tr-vesikalik: sığdırmak için 90° döndürüldü.\n"
    "karisik    13x18  6 hücre boşluk 2/2 mm tr-vesikalik: sığdırmak için 90° döndürüldü.\n"
    "schengen8  10x15  8 hücre boşluk 2/2 mm schengen-visa: sığdırmak için 90° döndürüldü.\n"
    "okul12     13x18  12 hücre boşluk 2/2 mm \n"
    "abd6       4x6in  6 hücre boşluk 0/0 mm us-passport-visa: yatayda 2 mm boşluk sığmadı → 0 mm (bitişik, ortak kesim "
    "çizgisi). Dikeyde 2 mm boşluk sığmadı → 0 mm.\n"
    "duvar      13x18  1 hücre boşluk 2/2 mm \n";

TEST_F(ProgramTest, ThePackageCheckReportsEveryCompiledInPackageAndLeavesNoFiles) {
    // The added switches must not change the report, so both runs are compared with the same text.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--check-packages"}, {"--headless", "--check-packages", "--no-lan"}}) {
        const RunResult run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, DefaultReport);
        EXPECT_EQ(run.Err, "");
        EXPECT_TRUE(DataFiles().empty());
    }
}

TEST_F(ProgramTest, HelpPrintsTheOptionsAndEndsWithoutTouchingTheDataFolder) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"--headless", "-h", "--log", (dir_ / "run.log").string()}}) {
        const RunResult run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_TRUE(run.Out.starts_with("Kullanım: Velmaro")) << run.Out;
        EXPECT_NE(run.Out.find("  --output print|pdf|jpeg|tiff  "), std::string::npos) << run.Out;
        EXPECT_EQ(run.Err, "");
        EXPECT_TRUE(DataFiles().empty());
        // Help ends the run before the log is opened, even though --log was given.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "run.log"));
    }
}

TEST_F(ProgramTest, IgnoredArgumentsAreNamedInTheLog) {
    // A misspelt option does not take its value along, so "jpeg" is reported as an unknown option
    // too. Bad values for --theme and --output fall back and the run still succeeds.
    const RunResult run = Run({"--check-packages", "--theme", "purple", "--ouptut", "jpeg", "--output", "docx", "--log",
                               (dir_ / "run.log").string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::string log = testing::ReadFile(dir_ / "run.log");
    // The leading bracket closes the time stamp and the line break ends the text, so each message
    // must stand alone on its line.
    for (const char* line :
         {"] bilinmeyen seçenek yok sayıldı: \"--ouptut\"\r\n", "] bilinmeyen seçenek yok sayıldı: \"jpeg\"\r\n",
          "] --theme değeri bilinmiyor, sistemin teması izlenir: \"purple\"\r\n",
          "] --output değeri bilinmiyor, PDF yapılır: \"docx\"\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(ProgramTest, TheLogStartsWithTheStartLine) {
    // The folder "gunluk" does not exist yet; opening the log has to create it.
    const RunResult run = Run({"--check-packages", "--log", (dir_ / "gunluk/run.log").string()});
    EXPECT_EQ(run.ExitCode, 0);
    const std::string log = testing::ReadFile(dir_ / "gunluk/run.log");
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(^\[ {0,6}\d+ ms\] Velmaro \d+\.\d+\.\d+\.\d+ başlıyor; aot=True; Linux )")))
        << log;
}

TEST_F(ProgramTest, AStudioPackageFileIsReportedPackageByPackage) {
    // Four packages, one per outcome: too many prints, unknown paper, unknown size, and one that
    // fits.
    testing::WriteFile(Data() / "paketler.json", R"({"packages":[
        {"id":"cok","name":"x","paper":"10x15","items":[{"spec":"tr-biometric","count":12}]},
        {"id":"kagitsiz","name":"x","paper":"9x9","items":[{"spec":"tr-biometric","count":1}]},
        {"id":"bilinmez","name":"x","paper":"10x15","items":[{"spec":"xx","count":1}]},
        {"id":"tek","name":"x","paper":"a4","gap_mm":-1,"rotate":"duz","items":[{"spec":"tr-okul","count":2}]}]})");
    const RunResult run = Run({"--check-packages", "--log", (dir_ / "run.log").string()});
    // Packages that cannot be laid out are findings of the report, not a failure of the run.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    std::istringstream lines(run.Out);
    std::vector<std::string> report;
    for (std::string line; std::getline(lines, line);)
        report.push_back(line);
    // Three lines for four packages: the one with the unknown size is dropped while loading and
    // appears only in the log.
    ASSERT_EQ(report.size(), 3u) << run.Out;
    EXPECT_EQ(report[0], "cok        SIĞMIYOR: Sığmıyor: 12×50×60 → 10×15 cm (100×150 mm, kenar 0 mm)");
    EXPECT_TRUE(report[1].starts_with("kagitsiz   HATA: Bilinmeyen kâğıt: 9x9")) << report[1];
    // The gap of -1 from the file is reported as 0/0.
    EXPECT_EQ(report[2], "tek        a4     2 hücre boşluk 0/0 mm ");
    EXPECT_NE(testing::ReadFile(dir_ / "run.log").find("paket bilinmez: bilinmeyen ölçü, atlandı"), std::string::npos);
}

TEST_F(ProgramTest, DamagedFilesWarnAndTheStartGoesOn) {
    // The settings are cut-off JSON, while the packages are readable JSON with a forbidden id.
    // Both count as damaged but are handled differently below.
    const std::string settings = R"({"studio_code":"IST","lan_key":"anahtar",)";
    const std::string packages = R"({"packages":[{"id":"../x"}]})";
    testing::WriteFile(Data() / "ayarlar.json", settings);
    testing::WriteFile(Data() / "paketler.json", packages);
    const RunResult run = Run({"--check-packages"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, DefaultReport);
    EXPECT_NE(run.Err.find("UYARI: Ayar dosyası bozuk; ayarlar.json.bozuk-"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("UYARI: Paket dosyası kullanılamadı"), std::string::npos) << run.Err;
    const auto files = DataFiles();
    // The names come sorted, so the settings copy is first. That file was renamed with its content
    // kept, while the package file stays under its own name. The end of the new name varies, so
    // only its start is compared.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].starts_with("ayarlar.json.bozuk-")) << files[0];
    EXPECT_EQ(testing::ReadFile(Data() / files[0]), settings);
    EXPECT_EQ(files[1], "paketler.json");
    EXPECT_EQ(testing::ReadFile(Data() / files[1]), packages);
}

// The model folder of this machine, found before any test moves the home folder.
const std::filesystem::path MachineModels = models::ModelStore::DefaultDirectory();

// The ready line lists the models opened ahead; a folder whose models fail, or
// that has none, gets no ready line before the model problem.
TEST_F(ProgramTest, TheModelsPresentAreOpenedAheadAndListedOnlyWhenTheyAreReady) {
    velmaro::testing::ModelFolder folder;
    for (const char* id : {"yunet", "face-landmarker", "modnet-int8"}) {
        const auto real = MachineModels / static_cast<const std::string&>(folder.Manifest().Get(id).File);
        // Without the real network files there is nothing to open, so the test is skipped rather
        // than failed.
        if (!std::filesystem::exists(real)) GTEST_SKIP() << "no " << id << " model on this machine";
        folder.Put(id, real);  // sface absent: it is not required
    }
    models_ = folder.Path();
    // The times vary, but the order of the models is fixed and the thread count must be 2, 3 or 4.
    const std::regex ready(
        R"(\] modeller hazır \d+ ms \(yunet=\d+ face-landmarker=\d+ modnet-int8=\d+\); iş parçacığı [234]\r\n)");
    RunResult run = Run({"--check-packages", "--log", (dir_ / "run.log").string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    std::string log = testing::ReadFile(dir_ / "run.log");
    EXPECT_TRUE(std::regex_search(log, ready)) << log;

    testing::WriteFile(dir_ / "bozuk.onnx", "bir ağ değil");
    // Putting a file under the same id replaces the working model, while the other two stay
    // usable.
    folder.Put("modnet-int8", dir_ / "bozuk.onnx");  // present but not a network
    // The second case uses a folder without models. Its empty problem text matches any log, so
    // only the missing ready line is checked there.
    const struct {
        std::filesystem::path Models;
        const char* Log;
        const char* Problem;
    } failing[] = {{folder.Path(), "bozuk.log", "] model modnet-int8 açılamadı: "}, {dir_ / "modeller", "bos.log", ""}};
    for (const auto& c : failing) {
        SCOPED_TRACE(c.Log);
        // Run reads models_ while building the command, so it must be set first.
        models_ = c.Models;
        run = Run({"--check-packages", "--log", (dir_ / c.Log).string()});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        log = testing::ReadFile(dir_ / c.Log);
        EXPECT_NE(log.find(c.Problem), std::string::npos) << log;
        EXPECT_EQ(log.find("modeller hazır"), std::string::npos) << log;
    }
}

TEST_F(ProgramTest, CommandLineErrorsExitWithTwoAndSayWhy) {
    // A size needs two positive numbers around an x, so a lone 1920, a zero width and a negative
    // width are refused. The last two rows end in an option that lacks its value.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--check-packages", "--size", "1920"}, "--size değeri okunamadı: \"1920\""},
        {{"--check-packages", "--size", "0x768"}, "--size değeri okunamadı: \"0x768\""},
        {{"--check-packages", "--size", "-5x3"}, "--size değeri okunamadı"},
        {{"--check-packages", "--think", "yarın"}, "--think değeri okunamadı: \"yarın\""},
        {{"--check-packages", "--log"}, "--log seçeneğinin değeri eksik"},
        {{"--check-packages", "--theme"}, "--theme seçeneğinin değeri eksik"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments.back());
        const RunResult run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 2);
        // The arguments are checked before the report is printed, so standard output stays empty
        // and the usage text goes to the error stream.
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(run.Err.starts_with("Velmaro: " + message)) << run.Err;
        EXPECT_NE(run.Err.find("Kullanım: Velmaro"), std::string::npos);
        EXPECT_TRUE(DataFiles().empty());
    }
}

TEST_F(ProgramTest, ALogThatCannotBeOpenedStopsTheStart) {
    // A regular file takes the place of the log's folder. The command line itself is valid, hence
    // exit code 1 and not 2.
    testing::WriteFile(dir_ / "engel", "dosya");
    const RunResult run = Run({"--check-packages", "--log", (dir_ / "engel/run.log").string()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("günlük"), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace velmaro::app
