/*
 * Turns the command line into an AppArgs value through two lookup tables, one for bare flags and
 * one for options that take a value. Parse walks the arguments, and the setter found in a table
 * writes straight into the result. Values that cannot be read end the walk with a UsageError,
 * whereas unknown options and unknown theme or output names only leave a line in Ignored. Texts
 * are copied into the result, so it does not depend on the argument storage.
 */
#include "app/services/AppArgs.h"

#include <charconv>
#include <functional>
#include <map>
#include <vector>

namespace velmaro::app {
namespace {

using Setter = std::function<void(AppArgs&, std::string_view value)>;

// A decimal 32-bit integer with optional white space around it and a leading
// sign, independent of the process locale.
std::optional<int32_t> ReadInt32(std::string_view text) {
    // Spelled out instead of std::isspace, whose answer depends on the locale.
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    // from_chars takes no leading plus, so it is dropped: "+5" reads as 5. In "+-5" the plus stays
    // and makes the parse fail, as does a lone "+".
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12px"; the error check covers empty text and
    // values beyond 32 bits, such as 3000000000.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Quoted(std::string_view value) {
    return "\"" + std::string(value) + "\"";
}

void SetSize(AppArgs& args, std::string_view value) {
    const std::string wrong = "--size değeri okunamadı: " + Quoted(value) +
                              " (beklenen <genişlik>x<yükseklik>, iki pozitif tam sayı, ör. 1366x768)";
    const std::size_t cross = value.find('x');
    if (cross == std::string_view::npos) throw UsageError(wrong);
    const std::string_view rest = value.substr(cross + 1);
    const auto width = ReadInt32(value.substr(0, cross));
    // For "1366x768" the cross is at 4, so the width is read from "1366" and rest is "768". With
    // no further 'x', find gives npos and substr takes all of rest.
    const auto height = ReadInt32(rest.substr(0, rest.find('x')));
    // Both numbers are checked before either field is written, so a refused size leaves the
    // earlier pair whole.
    if (!width || !height || *width <= 0 || *height <= 0) throw UsageError(wrong);
    args.Width = *width;
    args.Height = *height;
}

void SetThink(AppArgs& args, std::string_view value) {
    const auto think = ReadInt32(value);
    if (!think || *think < 0) {
        throw UsageError("--think değeri okunamadı: " + Quoted(value) +
                         " (beklenen milisaniye olarak sıfır ya da pozitif tam sayı)");
    }
    args.Think = *think;
}

// The member pointer is a template argument, so each text option gets a plain function that fits
// Setter. It fits only optional fields; Output is a plain string and needs its own lambda in the
// table.
template <std::optional<std::string> AppArgs::*Member>
void SetText(AppArgs& args, std::string_view value) {
    args.*Member = std::string(value);
}

const std::map<std::string_view, Setter>& ValueOptions() {
    // Built once on first use. The string_view keys stay valid because they point at literals.
    static const std::map<std::string_view, Setter> options = {
        {"--folder", SetText<&AppArgs::Folder>},
        {"--watch", SetText<&AppArgs::Watch>},
        {"--archive", SetText<&AppArgs::Archive>},
        {"--log", SetText<&AppArgs::Log>},
        {"--shots", SetText<&AppArgs::Shots>},
        {"--theme", SetText<&AppArgs::Theme>},
        {"--output", [](AppArgs& args, std::string_view value) { args.Output = std::string(value); }},
        {"--package", SetText<&AppArgs::Package>},
        {"--size", SetSize},
        {"--think", SetThink},
    };
    return options;
}

const std::map<std::string_view, std::function<void(AppArgs&)>>& Flags() {
    static const std::map<std::string_view, std::function<void(AppArgs&)>> flags = {
        {"--extra-shots", [](AppArgs& args) { args.ExtraShots = "all"; }},
        {"--auto", [](AppArgs& args) { args.Auto = true; }},
        {"--exit", [](AppArgs& args) { args.Exit = true; }},
        {"--check-packages", [](AppArgs& args) { args.CheckPackages = true; }},
        {"--maximized", [](AppArgs& args) { args.Maximized = true; }},
        {"--headless", [](AppArgs& args) { args.Headless = true; }},
        {"--edit-demo", [](AppArgs& args) { args.EditDemo = true; }},
        {"--no-lan", [](AppArgs& args) { args.NoLan = true; }},
        {"--no-update", [](AppArgs& args) { args.NoUpdate = true; }},
        {"--help", [](AppArgs& args) { args.Help = true; }},
        {"-h", [](AppArgs& args) { args.Help = true; }},
    };
    return flags;
}

// The values the program acts on are kept whatever they are; one it does not
// know is noted with what happens instead.
void NoteUnknownValues(AppArgs& args) {
    if (args.Theme && !args.Theme->empty() && *args.Theme != "light" && *args.Theme != "dark")
        args.Ignored.push_back("--theme değeri bilinmiyor, sistemin teması izlenir: " + Quoted(*args.Theme));
    if (args.Output != "print" && args.Output != "pdf" && args.Output != "jpeg" && args.Output != "tiff")
        args.Ignored.push_back("--output değeri bilinmiyor, PDF yapılır: " + Quoted(args.Output));
}

}  // namespace

AppArgs AppArgs::Parse(std::span<const std::string_view> arguments) {
    AppArgs args;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Flags are looked up before value options, so a name placed in both tables would act as a
        // flag.
        if (const auto flag = Flags().find(argument); flag != Flags().end()) {
            flag->second(args);
            continue;
        }
        const auto option = ValueOptions().find(argument);
        if (option == ValueOptions().end()) {
            args.Ignored.push_back("bilinmeyen seçenek yok sayıldı: " + Quoted(argument));
            continue;
        }
        if (i + 1 == arguments.size()) {
            throw UsageError(std::string(argument) + " seçeneğinin değeri eksik");
        }
        // The increment consumes the value, so it is never looked up as an option itself:
        // "--folder --auto" sets Folder to "--auto" and leaves Auto false.
        option->second(args, arguments[++i]);
    }
    // Done after the walk, so only the value that won is judged: "--theme blue --theme dark"
    // leaves no note.
    NoteUnknownValues(args);
    return args;
}

AppArgs AppArgs::Parse(int argc, const char* const* argv) {
    std::vector<std::string_view> arguments;
    // Starts at 1 to pass over the program name; with an argc of 0 or 1 the list stays empty and
    // the defaults result.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr) arguments.emplace_back(argv[i]);
    }
    return Parse(arguments);
}

}  // namespace velmaro::app
