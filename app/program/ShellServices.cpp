/*
 * Answers the workflow's calls from the shared AppServices where it can and refuses the rest.
 * Package questions go from the definition through the catalogue's layout and the photo
 * specifications into plain view-model structures. The archive getters return fixed texts, while
 * job, import, preview and output calls throw through Missing without looking at their arguments.
 * The class keeps only a reference, so the AppServices it was given must outlive it.
 */
#include "app/program/ShellServices.h"

#include "base/Errors.h"

namespace velmaro::app {
namespace {

// Being noreturn lets callers with a result type end without a return statement, so it must throw
// on every path. "Çıktı" becomes "Çıktı bu derlemede henüz yok".
[[noreturn]] void Missing(const std::string& what) {
    throw NotSupportedError(what + " bu derlemede henüz yok");
}

}  // namespace

std::optional<std::string> ShellServices::ArchiveError() const {
    return std::string("Arşiv bu derlemede henüz bağlı değil.");
}

std::string ShellServices::ArchiveLine() const {
    return "Arşiv: bağlı değil";
}

std::string ShellServices::ReserveNumber() {
    Missing("İş numarası");
}

std::vector<vm::CardFrameInfo> ShellServices::ListFrames(const std::string&) {
    Missing("Kart okuma");
}

bool ShellServices::ProcessorReady() {
    // Waits until the worker that builds the processor has finished. If that build threw, get()
    // rethrows here instead of giving false.
    return services_.Processor.get() != nullptr;
}

std::unique_ptr<vm::IImportSession> ShellServices::CreateImport(const std::vector<vm::CardFrameInfo>&) {
    Missing("Kare aktarma");
}

std::string ShellServices::Summary(const PackageDef& package) const {
    return package.Desc;
}

bool ShellServices::IsBiometric(const PackageDef& package) const {
    for (const PackageItemDef& item : package.Items) {
        // One item with exactly this specification id is enough; a package without items gives
        // false.
        if (item.Spec == "tr-biometric") return true;
    }
    return false;
}

int ShellServices::LayoutCells(const PackageDef& package) const {
    // Asks for the same layout as Sheet, so the count follows the cells drawn there.
    return static_cast<int>(services_.Packages.Layout(package).Cells.size());
}

vm::SheetPlan ShellServices::Sheet(const PackageDef& package) const {
    const print::SheetLayout layout = services_.Packages.Layout(package);
    vm::SheetPlan plan;
    plan.PaperName = layout.Paper.Name;
    plan.PaperWmm = layout.Paper.WidthMm;
    plan.PaperHmm = layout.Paper.HeightMm;
    // The plan has a single gap, taken from the horizontal one.
    plan.GapMm = layout.GapX;
    plan.Warnings = layout.Warnings;
    for (const print::Cell& cell : layout.Cells)
        plan.Cells.push_back({cell.X, cell.Y, cell.W, cell.H});
    for (const PackageItemDef& item : package.Items) {
        // An id the specifications do not know gives null; the item then stays in the list under
        // its raw id.
        const PhotoSpec* spec = services_.Packages.Specs().TryGet(item.Spec);
        plan.Items.push_back({item.Count, spec ? spec->NameTr() : item.Spec});
    }
    return plan;
}

vm::JobPtr ShellServices::Open(const PackageDef&, int, const std::string&, const std::optional<std::string>&,
                               const std::optional<int>&) {
    Missing("İş hizmeti");
}

void ShellServices::Process(const vm::JobPtr&, vm::IImportSession*, std::stop_token) {
    Missing("İş hizmeti");
}

vm::JobPtr ShellServices::Resume(const std::string&) {
    Missing("İş hizmeti");
}

void ShellServices::Discard(const std::string&) {
    Missing("İş hizmeti");
}

void ShellServices::Cancel(const vm::JobPtr&, const std::string&) {
    Missing("İş hizmeti");
}

void ShellServices::SaveEdits(const vm::JobContext&) {
    Missing("İş hizmeti");
}

vm::RenderedEdits ShellServices::RenderEdits(const vm::JobContext&, const EditParams&) {
    Missing("Düzeltme");
}

std::string ShellServices::EditSummary(const EditParams& edits) const {
    return edits.IsEmpty() ? "otomatik" : "elle düzeltildi";
}

QImage ShellServices::RenderPreview(const vm::JobContext&, bool, bool, int) {
    Missing("Baskı önizlemesi");
}

vm::OutputResult ShellServices::Output(const vm::JobContext&, vm::OutputKind, const std::optional<std::string>&,
                                       const std::string&, const std::string&, bool, bool) {
    Missing("Çıktı");
}

std::string ShellServices::Download() {
    Missing("Güncelleme");
}

std::optional<std::string> ShellServices::PrepareAndLaunch() {
    Missing("Güncelleme");
}

std::string ShellServices::CheckManual() {
    return "Güncelleme denetimi bu derlemede henüz yok.";
}

}  // namespace velmaro::app
