/*
 * Checks how command line words become an AppArgs value. Accepted input is compared as a whole
 * object against the defaults plus the expected changes, so side effects on other options show up
 * too. Unknown words and unknown theme or output names are noted in Ignored, while unusable sizes,
 * unusable numbers and missing values raise UsageError.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "app/services/AppArgs.h"

namespace velmaro::app {
namespace {

// Takes a vector so that tests can pass a braced list. The words start at the first real argument,
// without a program name.
AppArgs Parsed(std::vector<std::string_view> arguments) {
    return AppArgs::Parse(arguments);
}

TEST(AppArgsTest, NoArgumentsGiveTheDefaults) {
    const AppArgs args = Parsed({});
    EXPECT_EQ(args.Output, "pdf");
    EXPECT_EQ(args.Width, 1366);
    EXPECT_EQ(args.Height, 768);
    EXPECT_EQ(args.Think, 0);
    EXPECT_FALSE(args.Folder || args.Watch || args.Archive || args.Log || args.Shots || args.Theme || args.Package ||
                 args.ExtraShots);
    EXPECT_FALSE(args.Auto || args.Exit || args.CheckPackages || args.Maximized || args.Headless || args.EditDemo ||
                 args.NoLan || args.NoUpdate);
}

TEST(AppArgsTest, OptionsAreReadByExactNameInOneWalk) {
    struct Case {
        std::vector<std::string_view> Arguments;
        AppArgs Expected;
    };
    // Starts from a default AppArgs and applies one change, so a table row states just what
    // differs from the defaults.
    const auto with = [](auto change) {
        AppArgs args;
        change(args);
        return args;
    };
    // The rows also fix some less obvious rules. Names are case sensitive, and a value option
    // takes the next word even when it looks like an option, so --folder --auto sets a folder. A
    // repeated option keeps its last value, --extra-shots at the end of the line means all, and a
    // third part in a size is dropped.
    const std::vector<Case> cases = {
        {{"--size", "1920x1080"}, with([](AppArgs& a) { a.Width = 1920, a.Height = 1080; })},
        {{"--size", "800x600x3"}, with([](AppArgs& a) { a.Width = 800, a.Height = 600; })},
        {{"--size", " +800 x\t600 "}, with([](AppArgs& a) { a.Width = 800, a.Height = 600; })},
        {{"--think", "250"}, with([](AppArgs& a) { a.Think = 250; })},
        {{"--Auto"}, with([](AppArgs& a) { a.Ignored = {"bilinmeyen seçenek yok sayıldı: \"--Auto\""}; })},
        {{"--auto", "--auto"}, with([](AppArgs& a) { a.Auto = true; })},
        {{"--folder", "--auto"}, with([](AppArgs& a) { a.Folder = "--auto"; })},
        {{"--extra-shots"}, with([](AppArgs& a) { a.ExtraShots = "all"; })},
        {{"--theme", "dark", "--theme", "light"}, with([](AppArgs& a) { a.Theme = "light"; })},
        {{"stray", "--output", "tiff", "--unknown"}, with([](AppArgs& a) {
             a.Output = "tiff";
             a.Ignored = {"bilinmeyen seçenek yok sayıldı: \"stray\"", "bilinmeyen seçenek yok sayıldı: \"--unknown\""};
         })},
        // Values the program does not know are kept (their users fall back) and noted.
        {{"--theme", "purple", "--output", "docx"}, with([](AppArgs& a) {
             a.Theme = "purple", a.Output = "docx";
             // Notes appear in the order of the command line. The empty theme in the next row is
             // kept without a note.
             a.Ignored = {"--theme değeri bilinmiyor, sistemin teması izlenir: \"purple\"",
                          "--output değeri bilinmiyor, PDF yapılır: \"docx\""};
         })},
        {{"--theme", "", "--output", "print"}, with([](AppArgs& a) { a.Theme = "", a.Output = "print"; })},
        {{"--help"}, with([](AppArgs& a) { a.Help = true; })},
        {{"-h", "--auto"}, with([](AppArgs& a) { a.Help = a.Auto = true; })},
        {{"--folder", "/kart", "--watch", "/sicak", "--archive", "/arsiv", "--log", "g.log", "--shots", "ekran",
          "--package", "biyo4"},
         with([](AppArgs& a) {
             a.Folder = "/kart", a.Watch = "/sicak", a.Archive = "/arsiv", a.Log = "g.log", a.Shots = "ekran";
             a.Package = "biyo4";
         })},
        {{"--exit", "--check-packages", "--maximized", "--headless", "--edit-demo", "--no-lan", "--no-update"},
         with([](AppArgs& a) {
             a.Exit = a.CheckPackages = a.Maximized = a.Headless = a.EditDemo = a.NoLan = a.NoUpdate = true;
         })},
    };
    for (const Case& test : cases) {
        // Adds the arguments to a failure message, since the rows share one assertion.
        SCOPED_TRACE(testing::PrintToString(test.Arguments));
        EXPECT_EQ(Parsed(test.Arguments), test.Expected);
    }
}

TEST(AppArgsTest, UnusableValuesAreUsageErrorsNamingTheOption) {
    // A capital X does not separate the two numbers, zero and negative sizes are refused, and
    // 99999999999 does not fit a 32-bit integer. The rows ending in a bare option check that a
    // missing value is an error.
    const std::vector<std::vector<std::string_view>> cases = {
        {"--size", "1920"},
        {"--size", "1920X1080"},
        {"--size", "axb"},
        {"--size", "0x768"},
        {"--size", "1366x-1"},
        {"--size", "1366x"},
        {"--size", "99999999999x10"},
        {"--think", "soon"},
        {"--think", "-5"},
        {"--think", "1.5"},
        {"--think", ""},
        {"--auto", "--log"},
        {"--output"},
        {"--size"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        // A try block is used instead of EXPECT_THROW because the message is inspected as well.
        try {
            Parsed(arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            // The faulty option is normally the first word. In the row with --auto in front, that
            // flag is fine and the message has to name --log.
            const std::string_view option =
                arguments.size() > 1 && arguments[0] == "--auto" ? arguments[1] : arguments[0];
            EXPECT_NE(std::string(error.what()).find(option), std::string::npos) << error.what();
        }
    }
}

TEST(AppArgsTest, MainArgumentsSkipTheProgramName) {
    const char* argv[] = {"Velmaro", "--check-packages", "--log", "x.log", nullptr};
    // The count covers the program name and three words but not the closing null pointer. If the
    // name were not skipped, it would end up in Ignored as an unknown word.
    const AppArgs args = AppArgs::Parse(4, argv);
    EXPECT_TRUE(args.CheckPackages);
    EXPECT_EQ(args.Log, "x.log");
}

}  // namespace
}  // namespace velmaro::app
