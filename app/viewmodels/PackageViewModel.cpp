/*
 * Turns the port's packages into cards, keeps at most one of them selected, and describes that
 * card's sheet with an info line and a small sketch. FillPackages builds the cards and leaves none
 * selected; UpdatePackageEnablement then opens or closes them, picks a card if needed and
 * refreshes the preview. The info line is made at once on the calling thread, while the sketch is
 * painted on a worker and checked again before it is shown. SetSelectedPackage does not refresh
 * the preview, so a caller that wants it must call UpdatePackagePreview itself.
 */
#include "app/viewmodels/PackageViewModel.h"

#include <QPainter>
#include <algorithm>

#include "app/common/Log.h"
#include "app/viewmodels/QtText.h"

namespace velmaro::app::vm {
namespace {

// Null when the parameter holds no object or one of another class; CopiesUp and CopiesDown ignore
// a null card.
PackageCardVM* CardParam(const QVariant& v) {
    return qobject_cast<PackageCardVM*>(v.value<QObject*>());
}

// The package's sheet as a sketch: white paper, each cell a grey box with a
// darker outline, at the given resolution.
QImage SchematicSheet(const SheetPlan& plan, int dpi) {
    const double pxPerMm = dpi / 25.4;
    // An inch is 25.4 mm, so at 60 dpi paper 100 mm wide becomes 236 pixels. The floor of 1 keeps
    // a zero dimension from making a null image, which QPainter cannot paint on.
    const int w = std::max(1, static_cast<int>(std::lround(plan.PaperWmm * pxPerMm)));
    const int h = std::max(1, static_cast<int>(std::lround(plan.PaperHmm * pxPerMm)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the painter works in millimetres, pen width included: 0.7 is about 1.7 pixels
    // at 60 dpi.
    painter.scale(pxPerMm, pxPerMm);
    painter.setBrush(QColor(0xCF, 0xD3, 0xDD));
    painter.setPen(QPen(QColor(0x7A, 0x80, 0x93), 0.7));
    for (const SheetCellMm& c : plan.Cells)
        painter.drawRect(QRectF(c.X, c.Y, c.W, c.H));
    return image;
}

}  // namespace

PackageVM::PackageVM(IPackagePort& packages, std::function<bool()> sheetIsShown, QObject* parent)
    : Observable(parent), port_(packages), sheetIsShown_(std::move(sheetIsShown)),
      copiesUp_(new Command([this](const QVariant& v) { CopiesUp(CardParam(v)); }, this)),
      copiesDown_(new Command([this](const QVariant& v) { CopiesDown(CardParam(v)); }, this)) {}

void PackageVM::SetSelectedPackage(PackageCardVM* card) {
    if (selectedPackage_ == card) return;
    if (selectedPackage_) selectedPackage_->setIsSelected(false);
    selectedPackage_ = card;
    if (card) card->setIsSelected(true);
    emit SelectedPackageChanged();
}

PackageCardVM* PackageVM::CardOf(const std::string& id) const {
    for (PackageCardVM* card : packages_)
        if (card->Package().Id == id) return card;
    return nullptr;
}

PackageCardVM* PackageVM::CardOfKey(int digit) const {
    for (PackageCardVM* card : packages_)
        if (card->Key() == QString::number(digit)) return card;
    return nullptr;
}

void PackageVM::FillPackages() {
    // The selection must go first, because deselecting writes to the old card, which is deleted
    // next.
    SetSelectedPackage(nullptr);
    qDeleteAll(packages_);
    packages_.clear();
    int n = 0;
    for (const PackageDef& p : port_.Packages()) {
        ++n;
        // Only the first nine cards get a key, "1" to "9"; the tenth gets an empty one.
        packages_.append(new PackageCardVM(p, n <= 9 ? QString::number(n) : QString(), Q(port_.Summary(p)),
                                           port_.IsBiometric(p), parent()));
    }
    emit PackagesChanged();
}

void PackageVM::UpdatePackageEnablement(bool redGate) {
    for (PackageCardVM* c : packages_) {
        const bool enabled = !redGate || !c->IsBiometric();
        c->setIsEnabled(enabled);
        c->setNote(enabled ? QString() : QStringLiteral("çözünürlük yetersiz (KIRMIZI kapı)"));
    }
    // Runs after every card has its new state, so the replacement is the first open card in
    // catalogue order. With none open, the selection stays null.
    if (selectedPackage_ && !selectedPackage_->IsEnabled()) SetSelectedPackage(nullptr);
    if (!selectedPackage_)
        for (PackageCardVM* c : packages_)
            if (c->IsEnabled()) {
                SetSelectedPackage(c);
                break;
            }
    UpdatePackagePreview();
}

void PackageVM::UpdatePackagePreview() {
    if (!selectedPackage_) return;
    const PackageDef& p = selectedPackage_->Package();
    try {
        const IPackagePort::SheetInfo sheet = port_.PackageSheet(p);
        QString info =
            Q(p.Name) + QStringLiteral(" · %1 kâğıt · %2 hücre").arg(selectedPackage_->Copies()).arg(sheet.Cells);
        if (!sheet.Warnings.empty()) info += QStringLiteral(" · ") + Q(sheet.Warnings.front());
        setPackageInfo(info);
    } catch (const std::exception& e) {
        setPackageInfo(selectedPackage_->Name() + QStringLiteral(": ") + Q(e.what()));
        return;
    }
    // The sketch lands only while its card is still the chosen one, no newer
    // sketch was asked for, and no processed job shows its own sheet.
    const uint64_t g = schematicGen_.Next();
    PackageCardVM* card = selectedPackage_;
    // The worker gets its own copy of the package and does not touch the card, whose pointer is
    // only compared afterwards. The port is held by reference and must outlive the worker.
    Ui::OffUi<QImage>(
        this, [&port = port_, p] { return SchematicSheet(port.Sheet(p), 60); },
        [this, g, card] { return schematicGen_.IsCurrent(g) && selectedPackage_ == card && !sheetIsShown_(); },
        [this](QImage image) { setPackagePreview(image); },
        [](std::string message) { Log::Write("paket önizlemesi çizilemedi: " + message); });
}

void PackageVM::CopiesUp(PackageCardVM* card) {
    // At 20 the count stays 20, but SetCopies still runs and signals for the chosen card.
    if (card) SetCopies(card, std::min(card->Copies() + 1, 20));
}

void PackageVM::CopiesDown(PackageCardVM* card) {
    if (card) SetCopies(card, std::max(card->Copies() - 1, 1));
}

void PackageVM::SetCopies(PackageCardVM* card, int copies) {
    card->setCopies(copies);
    if (card != selectedPackage_) return;
    emit ChosenCopiesChanged(card->Copies());
    UpdatePackagePreview();
}

}  // namespace velmaro::app::vm
