/*
 * Offers one filed job's digital sizes and turns a send request into files plus a pending delivery
 * entry. The constructor reads the job through the port and derives the specification ids, which
 * the size texts then look up in the database. Send makes the delivery id, hands the work to a
 * background call with its own copies of the data, and reports through the status text and Sent.
 * File preparation comes before the record, so a failure there leaves no entry.
 */
#include "app/viewmodels/DigitalSendViewModel.h"

#include <QUuid>
#include <algorithm>

#include "app/common/Fmt.h"
#include "app/viewmodels/QtText.h"
#include "app/viewmodels/UiDispatch.h"
#include "archive/DeliveryLog.h"
#include "base/DateTimeOffset.h"

namespace velmaro::app::vm {
namespace {

// The index is the quality number. The lower-cased title also goes into the delivery entry, so
// changing a word here changes what new records hold.
const char* const QualityTitles[] = {"Standart", "HQ", "Süper"};

// What the background work hands to the success callback for the status line.
struct Prepared {
    size_t Count = 0;
    std::string Summary;
};

// The files, then their pending delivery entry: one piece of work, so a
// dialog closed meanwhile never leaves files without their record.
Prepared PrepareAndRecord(IArchivePort& port, const archive::JobRow& row, const std::string& spec, int quality,
                          bool withPng, const std::string& id, const std::string& recipient) {
    // If this throws, AddDelivery below is not reached, so no entry names files that were not
    // prepared.
    const auto files = port.PrepareDigital(row, spec, quality, withPng, id);
    // One clock reading serves Ts, ConsentAt and ExpiresAt, so the three agree exactly.
    const DateTimeOffset consent = DateTimeOffset::Now();
    Prepared prepared{files.size(), {}};
    for (const auto& f : files) {
        // The separator goes before each file but the first. A file of 122880 bytes adds 122880 /
        // 1024 = 120 KB.
        if (!prepared.Summary.empty()) prepared.Summary += " + ";
        prepared.Summary += f.Label + " " + std::to_string(f.W) + "×" + std::to_string(f.H) + " px " +
                            Fmt::Dec(static_cast<double>(f.Bytes) / 1024.0, 0) + " KB";
    }
    archive::DeliveryEntry entry;
    entry.Ts = consent;
    entry.Kind = "dijital";
    entry.Detail = prepared.Summary;
    entry.Status = "bekliyor";
    // Lower-casing happens in QString, before the conversion to UTF-8, so the "ü" of "Süper" is
    // handled as a letter and not as two bytes.
    entry.Quality = DigitalSendViewModel::QualityTitle(quality).toLower().toStdString();
    // Only the masked form of the address is kept, and nothing of it is logged.
    entry.RecipientMasked = archive::DeliveryLog::MaskEmail(recipient);
    entry.ConsentAt = consent;
    // Thirty days are added in ticks and the offset of the consent time is kept, so both times
    // read in the same local offset.
    entry.ExpiresAt = DateTimeOffset{consent.Ticks + 30 * DateTimeOffset::TicksPerDay, consent.OffsetMinutes};
    entry.DeliveryId = id;
    port.AddDelivery(row, entry);
    return prepared;
}

}  // namespace

QString DigitalSendViewModel::QualityTitle(int quality) {
    // An out-of-range quality takes the nearest title: -1 gives "Standart", 7 gives "Süper".
    return QString::fromUtf8(QualityTitles[std::clamp(quality, 0, 2)]);
}

// The initialisers depend on the members' declaration order in the header: port_ before specDb_,
// row_ before detail_, detail_ before specs_. They read port_ and row_ because the parameters have
// already been moved from.
DigitalSendViewModel::DigitalSendViewModel(std::shared_ptr<IArchivePort> port, archive::JobRow row, QObject* parent)
    : Observable(parent), port_(std::move(port)), specDb_(port_->Specs()), row_(std::move(row)),
      detail_(port_->Detail(row_)), specs_(SpecIds(detail_)) {
    for (const auto& id : specs_)
        specDb_->Get(id);  // an unknown one fails here, before any window shows
}

std::vector<std::string> DigitalSendViewModel::SpecIds(const ArchiveService::JobDetail& detail) {
    std::vector<std::string> ids;
    // The linear search keeps the first occurrence and its place, so the order of the package
    // decides the order offered.
    const auto add = [&ids](const std::string& id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    if (detail.Tarif) {
        if (detail.Tarif->Package)
            for (const auto& item : detail.Tarif->Package->Items)
                add(item.Spec);
        for (const auto& output : detail.Tarif->Outputs)
            if (output.Kind == "cikti" && output.Spec) add(*output.Spec);
    }
    // The list is never empty, so a caller can take its first entry.
    if (ids.empty()) ids.push_back("tr-biometric");
    return ids;
}

QString DigitalSendViewModel::SpecName(const std::string& spec) const {
    return Q(specDb_->Get(spec).NameTr());
}

QString DigitalSendViewModel::JobNo() const {
    return Q(row_.JobNo);
}

QString DigitalSendViewModel::StdText(const std::string& id) const {
    const PhotoSpec& spec = specDb_->Get(id);
    // A digital block without a positive width does not count as a digital size; such a
    // specification shows its size at 300 dpi.
    const bool digital = spec.Digital && spec.Digital->WPx.value_or(0) > 0;
    // Without digital limits the size at 300 dpi; with them, the digital size.
    const PixelSize size = digital ? spec.PixelSize() : spec.PixelSize(300);
    QString text = QString::number(size.Width) + QStringLiteral(" × ") + QString::number(size.Height) +
                   QStringLiteral(" px · JPEG q90");
    // The limit is tested apart from the width above, so a specification with a KB limit but no
    // width shows the 300 dpi size together with that limit.
    if (spec.Digital && spec.Digital->MaxKb)
        text += QStringLiteral(" · sınır ") + QString::number(*spec.Digital->MaxKb) + QStringLiteral(" KB");
    else
        text += QStringLiteral(" · 300 dpi ölçü");
    return text;
}

QString DigitalSendViewModel::HqText(const std::string& id) const {
    const PixelSize size = specDb_->Get(id).PixelSize(600);
    return QString::number(size.Width) + QStringLiteral(" × ") + QString::number(size.Height) +
           QStringLiteral(" px · JPEG q95 · 600 dpi");
}

QString DigitalSendViewModel::SuperText() const {
    // Without a recipe the master's size is not known here, so only the word for it is shown.
    if (!detail_.Recipe) return QStringLiteral("ana kopya");
    const auto& master = detail_.Recipe->Master.Get();
    return QString::number(master.Width) + QStringLiteral(" × ") + QString::number(master.Height) +
           QStringLiteral(" px · JPEG q98");
}

bool DigitalSendViewModel::CanSend(const QString& address, bool consent) {
    return consent && address.contains(QLatin1Char('@')) && address.contains(QLatin1Char('.'));
}

// CanSend is not called here, so the caller has to ask it first.
void DigitalSendViewModel::Send(const std::string& spec, int quality, bool withPng, const QString& recipient) {
    // The id is made before the work starts because the prepared files and the delivery entry must
    // carry the same one.
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    const std::string address = recipient.trimmed().toStdString();
    setStatusText(QStringLiteral("Dosyalar hazırlanıyor…"));
    // The work captures copies and a shared pointer to the port, not this object, so it does not
    // depend on the view model's members while it runs. Only the result callbacks use them.
    Ui::OffUi<Prepared>(
        this,
        [port = port_, row = row_, spec, quality, withPng, id, address] {
            return PrepareAndRecord(*port, row, spec, quality, withPng, id, address);
        },
        [] { return true; },
        [this](Prepared prepared) {
            setStatusText(QStringLiteral("Hazır: ") + QString::number(prepared.Count) + QStringLiteral(" dosya (") +
                          Q(prepared.Summary) + QStringLiteral("). Süreli bağlantı ve e-posta sunucu (") +
                          QString::fromUtf8(ServerHost) +
                          QStringLiteral(") yayına girince gönderilecek; teslim günlüğünde \"bekliyor\"."));
            // True means that the files are written and the entry is recorded, not that a message
            // went out.
            emit Sent(true);
        },
        [this](std::string message) {
            setStatusText(QStringLiteral("Hazırlanamadı: ") + Q(message));
            emit Sent(false);
        });
}

}  // namespace velmaro::app::vm
