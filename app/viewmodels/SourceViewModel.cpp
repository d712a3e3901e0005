/*
 * Writes the Turkish lines of the source panel and the wait screen for an opened card or folder.
 * Each Show method sets only the texts of its own moment and leaves the others standing.
 * ShowFrames appends to the detail line that ShowOpening wrote, so the opening has to come first.
 */
#include "app/viewmodels/SourceViewModel.h"

#include <QTime>
#include <algorithm>

#include "app/viewmodels/QtText.h"

namespace velmaro::app::vm {

// Setting the value it already has emits nothing. Otherwise propertyChanging goes out before the
// write, so a directly connected listener still reads the old value there and the new one at
// ShowOldChanged.
void SourceVM::SetShowOld(bool on) {
    if (on == showOld_) return;
    emit propertyChanging(QByteArrayLiteral("ShowOld"));
    showOld_ = on;
    emit ShowOldChanged();
}

std::optional<CardFrameInfo> SourceVM::NewestBeside(const std::vector<FramePtr>& frames, const std::string& source) {
    // An empty list ends here too, since any_of over no frames is false; the loop below therefore
    // has at least one frame.
    const bool among = std::any_of(frames.begin(), frames.end(), [&](const FramePtr& f) { return f->Path == source; });
    if (!among) return std::nullopt;
    std::optional<CardFrameInfo> newest;
    // The best frame so far is turned into a Boundary, so the order that IsNew applies to a
    // boundary also picks the newest frame here.
    for (const FramePtr& f : frames)
        if (!newest || IsNew(f->File, Boundary{newest->TimeTicks, newest->Name, {}})) newest = f->File;
    return newest;
}

void SourceVM::ShowWaiting() {
    setWaitTitle(QStringLiteral("SD kartı takın ya da klasörden açın"));
    setWaitDetail(QStringLiteral("Kart takılınca yalnız son işten sonraki kareler kendiliğinden açılır."));
}

void SourceVM::ShowJobDone() {
    setWaitTitle(QStringLiteral("İş arşive yazıldı. Sıradaki müşteri için kartı takın"));
    setWaitDetail(
        QStringLiteral("Kart okuyucuda kalabilir; çekimden sonra tekrar takılınca yalnız yeni kareler açılır."));
}

void SourceVM::ShowOpening(const QString& label) {
    setSourceLabel(label);
    setSourceDetail(QStringLiteral("Açıldı ") + QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

// With LocalHm "14:05" and Name "A1.JPG" the line reads "önceki işin son karesinden (14:05,
// A1.JPG) sonra". Without a boundary it says that all frames of the card count.
void SourceVM::ShowListing(size_t old, const std::optional<Boundary>& boundary) {
    setOldCountText(QStringLiteral("Eskileri göster (%1)").arg(old));
    setBoundaryText(boundary ? QStringLiteral("önceki işin son karesinden (") + Q(boundary->LocalHm) +
                                   QStringLiteral(", ") + Q(boundary->Name) + QStringLiteral(") sonra")
                             : QStringLiteral("ilk iş: karttaki tüm kareler"));
}

void SourceVM::ShowNothingToShow(bool sourceEmpty, size_t old) {
    if (sourceEmpty) {
        setWaitTitle(QStringLiteral("Kartta fotoğraf yok"));
        setWaitDetail(QStringLiteral("DCIM klasöründe desteklenen dosya bulunamadı (RAW, JPEG, PNG, HEIC)."));
    } else {
        setWaitTitle(QStringLiteral("Bu kartta yeni kare yok"));
        setWaitDetail(QStringLiteral("%1 eski kare var. Göstermek için \"Eskileri göster\".").arg(old));
    }
}

namespace {

// The file formats of the shown frames, RAW first: "RAW", "RAW + JPEG", "HEIC"…
QString FormatsOf(const std::vector<CardFrameInfo>& frames) {
    QStringList names;
    // The order of this list fixes the order of the text: frames JPEG, RAW, JPEG give "RAW +
    // JPEG". A format outside the four is left out, and no frames give an empty string.
    for (const char* format : {"RAW", "JPEG", "PNG", "HEIC"}) {
        if (std::any_of(frames.begin(), frames.end(), [&](const CardFrameInfo& f) { return f.Format == format; }))
            names << QString::fromLatin1(format);
    }
    return names.join(QStringLiteral(" + "));
}

}  // namespace

void SourceVM::ShowFrames(const std::vector<CardFrameInfo>& shown, bool showAll) {
    // Twelve frames read "12 yeni kare", or "12 kare" with showAll, because older frames may then
    // be among them.
    setNewCountText(QStringLiteral("%1 ").arg(shown.size()) + (showAll ? QString() : QStringLiteral("yeni ")) +
                    QStringLiteral("kare"));
    setSourceDetail(SourceDetail() + QStringLiteral(" · ") + FormatsOf(shown));
}

void SourceVM::ShowCardRemoved() {
    // Replaces the whole detail, the opening time and the formats included; the label and the
    // counts stay.
    setSourceDetail(QStringLiteral("Kart çıkarıldı — kareler bellekte, seçime devam edebilirsiniz."));
}

}  // namespace velmaro::app::vm
