/*
 * Reads, checks, writes and lays out the studio's print packages. Load takes the data folder's
 * file or the embedded default and hands the bytes to Parse, which builds PackageDef values
 * through the Read helpers and drops those whose specifications the SpecDb does not know. A broken
 * format ends in an exception from Fail, which Load turns into the default packages plus a problem
 * text for the operator. Layout, IsBiometric and Summary then resolve the specification ids again
 * through the same shared SpecDb, while ToJson writes the keys that the Read helpers expect.
 */
#include "app/services/PackageCatalog.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/common/Fmt.h"
#include "app/common/Log.h"
#include "app/services/SystemTexts.h"
#include "archive/AtomicFile.h"
#include "archive/FileBytes.h"
#include "archive/VelmaroPaths.h"
#include "base/Errors.h"
#include "base/Json.h"
#include "core/print/LayoutEngine.h"
#include "core/print/Presets.h"
#include "core/print/SpecPhotoSize.h"

namespace velmaro::embedded {
// The array is declared without a bound, so its length can only come from the separate size
// symbol.
extern const unsigned char DefaultPackages[];
extern const std::size_t DefaultPackagesSize;
}  // namespace velmaro::embedded

namespace velmaro::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view SavedNote =
    "Stüdyonun paket ayarları (Ayarlar › Paketler). Silinirse gömülü varsayılan kullanılır.";

// Callers extend `where` as they go deeper, so the message names the exact spot, such as
// "paketler.json: $.packages[2].items[0].count: ...". Being noreturn, it lets callers use a value
// right after their check.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw InvalidDataError(std::string(PackageCatalog::FileName) + ": " + where + ": " + what);
}

// Only a missing key fails here. A JSON null is returned like any other value and is refused by
// the kind check of the caller.
const json::Value& Required(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value* value = object.Find(key);
    if (value == nullptr) Fail(where, "\"" + std::string(key) + "\" eksik");
    return *value;
}

std::string RequiredText(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value& value = Required(object, key, where);
    if (!value.IsString()) Fail(where + "." + std::string(key), "metin olmalı");
    return value.AsString();
}

// A text member that may be missing or null; any other kind breaks the file.
std::optional<std::string> OptionalText(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value* value = object.Find(key);
    if (value == nullptr || value->IsNull()) return std::nullopt;
    if (!value->IsString()) Fail(where + "." + std::string(key), "metin olmalı");
    return value->AsString();
}

// The ranges are spelled out in ASCII, so the result does not depend on the locale and letters
// such as "ş" are refused. That matters because the id becomes part of file names.
bool IsValidId(std::string_view id) {
    if (id.empty() || id.size() > 32) return false;
    for (const char c : id) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

PackageItemDef ReadItem(const json::Value& item, const std::string& where) {
    if (!item.IsObject()) Fail(where, "nesne olmalı");
    PackageItemDef def;
    def.Spec = RequiredText(item, "spec", where);
    const json::Value& count = Required(item, "count", where);
    if (!count.IsNumber()) Fail(where + ".count", "sayı olmalı");
    // A number that does not convert to 32 bits raises an Error without the place in the file; it
    // is replaced by one that carries the path.
    try {
        def.Count = count.AsNumber().ToInt32();
    } catch (const Error&) {
        Fail(where + ".count", "32 bitlik tam sayı olmalı");
    }
    return def;
}

PackageDef ReadPackage(const json::Value& element, const std::string& where) {
    if (!element.IsObject()) Fail(where, "nesne olmalı");
    PackageDef def;
    // Items are read before the id and the texts, so of several defects in one package, one in the
    // items is reported first.
    const json::Value& items = Required(element, "items", where);
    if (!items.IsArray()) Fail(where + ".items", "dizi olmalı");
    for (std::size_t i = 0; i < items.AsArray().size(); ++i) {
        def.Items.push_back(ReadItem(items.AsArray()[i], where + ".items[" + std::to_string(i) + "]"));
    }
    def.Id = RequiredText(element, "id", where);
    if (!IsValidId(def.Id)) Fail(where + ".id", "\"" + def.Id + "\" geçersiz (1-32 harf, rakam, _ ya da -)");
    def.Name = RequiredText(element, "name", where);
    def.Paper = RequiredText(element, "paper", where);
    def.Desc = OptionalText(element, "desc", where).value_or("");
    // An unknown text falls back to "auto" rather than breaking the file, but a value of another
    // kind, such as the number 90 without quotes, still fails in OptionalText.
    const auto rotate = OptionalText(element, "rotate", where);
    def.Rotate = rotate && (*rotate == "duz" || *rotate == "90") ? *rotate : "auto";
    // A missing gap, or one that is not a number, keeps the default of the struct. A negative one
    // is kept as read and becomes 0 only in LayoutOptions.
    if (const json::Value* gap = element.Find("gap_mm"); gap != nullptr && gap->IsNumber()) {
        def.GapMm = gap->AsNumber().ToDouble();
        if (!std::isfinite(def.GapMm)) Fail(where + ".gap_mm", "sayı aralığı dışında");
    }
    return def;
}

// The two inch sizes need their own texts because the loop would leave "in" attached to the
// number. Other ids only get their "x" replaced: "10x15" becomes "10×15". The sign takes more than
// one byte in UTF-8, hence strings rather than characters.
std::string PaperText(const std::string& paper) {
    if (paper == "4x6in") return "4×6 in";
    if (paper == "5x7in") return "5×7 in";
    std::string text;
    for (const char c : paper)
        text += c == 'x' ? std::string("×") : std::string(1, c);
    return text;
}

}  // namespace

std::vector<std::string> PackageDef::SpecIds() const {
    std::vector<std::string> ids;
    for (const PackageItemDef& item : Items) {
        if (std::find(ids.begin(), ids.end(), item.Spec) == ids.end()) ids.push_back(item.Spec);
    }
    return ids;
}

const print::Paper& PackageDef::PaperObj() const {
    return print::Presets::PaperById(Paper);
}

// "duz" sets neither turning flag, "90" sets both, and every other value only allows turning.
print::LayoutOptions PackageDef::LayoutOptions() const {
    print::LayoutOptions options;
    options.GapMm = GapMm > 0 ? GapMm : 0;  // negative values and -0 alike
    options.MarginMm = 0;
    options.AllowRotate = Rotate != "duz";
    options.AllowZeroGapFallback = true;
    options.ForceRotate = Rotate == "90";
    return options;
}

std::string PackageDef::RotateLabel(std::string_view rotate) {
    if (rotate == "duz") return "Düz (döndürme)";
    if (rotate == "90") return "90° döndür";
    return "Otomatik (sığana göre)";
}

// Description, turning and gap are not recorded, so FromRecord cannot bring them back from a job.
archive::JobPackage PackageDef::ToRecord(int32_t copies) const {
    archive::JobPackage record{Id, Name, Paper, copies, {}};
    for (const PackageItemDef& item : Items)
        record.Items.push_back({item.Spec, item.Count});
    return record;
}

// A known package wins by id alone, even when its items or paper were changed after the job was
// recorded. Otherwise the description stays empty, and turning and gap take the defaults of
// PackageDef.
PackageDef PackageDef::FromRecord(const archive::JobPackage& recorded, const std::vector<PackageDef>& known) {
    const auto same =
        std::find_if(known.begin(), known.end(), [&](const PackageDef& package) { return package.Id == recorded.Id; });
    if (same != known.end()) return *same;
    PackageDef made{recorded.Id, recorded.Name, "", recorded.Paper, {}};
    for (const archive::PackageItem& item : recorded.Items)
        made.Items.push_back({item.Spec, item.Count});
    return made;
}

PackageCatalog::PackageCatalog(std::vector<PackageDef> packages, std::shared_ptr<const SpecDb> specs,
                               std::optional<std::string> loadProblem)
    : packages_(std::move(packages)), specs_(std::move(specs)), loadProblem_(std::move(loadProblem)) {}

// The view points at the embedded bytes themselves, so it stays valid as long as the program runs.
std::string_view PackageCatalog::DefaultJson() {
    return {reinterpret_cast<const char*>(embedded::DefaultPackages), embedded::DefaultPackagesSize};
}

PackageCatalog PackageCatalog::Load(std::shared_ptr<const SpecDb> specs) {
    return Load(std::move(specs), archive::VelmaroPaths::Dir());
}

PackageCatalog PackageCatalog::Load(std::shared_ptr<const SpecDb> specs, const fs::path& dataFolder) {
    const fs::path file = dataFolder / FileName;
    try {
        // `specs` is copied here, not moved, because the handler below needs it again when Parse
        // throws. Without a file, control falls through to the default at the end.
        if (auto bytes = archive::FileBytes::ReadIfExists(file)) return Parse(*bytes, specs);
    } catch (const std::exception& error) {
        const std::string problem = "Paket dosyası kullanılamadı (" + SystemTexts::Clause(error.what()) +
                                    "); gömülü varsayılan paketler kullanılıyor. Dosya olduğu gibi bırakıldı.";
        Log::Write("paketler okunamadı: " + std::string(error.what()) + "; gömülü paketler kullanılıyor");
        PackageCatalog fallback = Parse(DefaultJson(), specs);
        // Replaces whatever Parse noted about the default packages: the operator is told about the
        // unusable file first.
        fallback.loadProblem_ = problem;
        return fallback;
    }
    return Parse(DefaultJson(), std::move(specs));
}

// A defect in the format rejects the whole document, while an unknown specification costs only the
// package that names it. `specs` must not be null, since it is used for the lookups. The paper id
// is not checked here; an unknown one shows up when PaperObj is called.
PackageCatalog PackageCatalog::Parse(std::string_view bytes, std::shared_ptr<const SpecDb> specs) {
    const json::Value root = json::Parse(bytes);
    if (!root.IsObject()) Fail("$", "kök bir JSON nesnesi olmalı");
    const json::Value& list = Required(root, "packages", "$");
    if (!list.IsArray()) Fail("$.packages", "dizi olmalı");
    std::vector<PackageDef> packages;
    std::string skipped;
    for (std::size_t i = 0; i < list.AsArray().size(); ++i) {
        PackageDef def = ReadPackage(list.AsArray()[i], "$.packages[" + std::to_string(i) + "]");
        // A package with an empty item list passes this test and is kept.
        const bool known = std::all_of(def.Items.begin(), def.Items.end(),
                                       [&](const PackageItemDef& item) { return specs->TryGet(item.Spec) != nullptr; });
        if (!known) {
            Log::Write("paket " + def.Id + ": bilinmeyen ölçü, atlandı");
            skipped += (skipped.empty() ? "" : ", ") + def.Id;
            continue;
        }
        packages.push_back(std::move(def));
    }
    // The counter would otherwise miss a package without a word of why.
    std::optional<std::string> problem;
    if (!skipped.empty())
        problem = "Paket dosyasında bilinmeyen ölçü adı taşıyan paketler gösterilmiyor: " + skipped + ".";
    return PackageCatalog(std::move(packages), std::move(specs), std::move(problem));
}

// Parse reads the result back by the same keys; "version" and "note" are written for the file only
// and are not read by Parse.
std::string PackageCatalog::ToJson(const std::vector<PackageDef>& packages) {
    json::Array list;
    for (const PackageDef& def : packages) {
        json::Array items;
        for (const PackageItemDef& item : def.Items) {
            json::Value entry(json::Object{});
            entry.Add("spec", item.Spec);
            entry.Add("count", item.Count);
            items.push_back(std::move(entry));
        }
        json::Value entry(json::Object{});
        entry.Add("id", def.Id);
        entry.Add("name", def.Name);
        entry.Add("desc", def.Desc);
        entry.Add("paper", def.Paper);
        entry.Add("rotate", def.Rotate);
        entry.Add("gap_mm", def.GapMm);
        entry.Add("items", std::move(items));
        list.push_back(std::move(entry));
    }
    json::Value root(json::Object{});
    root.Add("version", 1);
    root.Add("note", SavedNote);
    root.Add("packages", std::move(list));
    json::WriteOptions options;
    options.Escape = json::Escaping::Minimal;
    return json::Write(root, options);
}

void PackageCatalog::Save(const std::vector<PackageDef>& packages) {
    Save(packages, archive::VelmaroPaths::Dir());
}

// Nothing is validated before writing. An id that IsValidId refuses would make the next Load
// reject the whole file, so callers have to pass packages that Parse accepts.
void PackageCatalog::Save(const std::vector<PackageDef>& packages, const fs::path& dataFolder) {
    archive::AtomicFile::WriteAllBytes(dataFolder / FileName, ToJson(packages));
}

// The id that From gives is replaced by the requested one, so the sizes in a layout can be matched
// with the Spec of the package's items.
print::PhotoSize PackageCatalog::SizeOf(std::string_view specId) const {
    print::PhotoSize size = print::SpecPhotoSize::From(specs_->Get(specId));
    size.Id = std::string(specId);
    return size;
}

// Multiplies the placement choices of the items before the real search starts: three sizes with 3,
// 4 and 5 choices make 60 combinations.
print::SheetLayout PackageCatalog::Layout(const PackageDef& package) const {
    const print::Paper& paper = package.PaperObj();
    const print::LayoutOptions options = package.LayoutOptions();
    std::vector<print::Group> groups;
    int64_t combinations = 1;
    for (const PackageItemDef& item : package.Items) {
        groups.push_back(print::Group{SizeOf(item.Spec), item.Count});
        const auto choices =
            static_cast<int64_t>(print::LayoutEngine::Options(groups.back(), paper.WidthMm, options).size());
        // A size without any choice counts as 1. A zero would keep the product at 0 and switch the
        // limit off for all later items.
        combinations *= std::max<int64_t>(choices, 1);
        // Checked after each factor, not once at the end, so the product stays small enough not to
        // overflow. Exactly MaxLayoutCombinations still passes.
        if (combinations > MaxLayoutCombinations) {
            throw NotSupportedError("Paket düzeni için çok fazla yerleşim seçeneği var (" +
                                    std::to_string(package.Items.size()) +
                                    " ölçü grubu); grupları birleştirin ya da azaltın");
        }
    }
    return print::LayoutEngine::Compute(paper, groups, options);
}

// One biometric item is enough to make the package biometric; a package without items is not.
bool PackageCatalog::IsBiometric(const PackageDef& package) const {
    return std::any_of(package.Items.begin(), package.Items.end(),
                       [this](const PackageItemDef& item) { return specs_->Get(item.Spec).Biometric; });
}

// Items keep their package order and are joined with " + ", as in "4 adet 50×60 + 2 adet 35×45". A
// specification listed twice appears twice.
std::string PackageCatalog::Summary(const PackageDef& package) const {
    package.PaperObj();  // an unknown paper fails here, as in the layout
    std::string items;
    for (const PackageItemDef& item : package.Items) {
        const PhotoSpec& spec = specs_->Get(item.Spec);
        if (!items.empty()) items += " + ";
        items += std::to_string(item.Count) + " adet " + Fmt::Mm(spec.Size.W) + "×" + Fmt::Mm(spec.Size.H);
    }
    return PaperText(package.Paper) + " kâğıt · " + items;
}

}  // namespace velmaro::app
