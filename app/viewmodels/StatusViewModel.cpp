/*
 * Fills the status bar lines for the printer, the models and the archive mover. The printer choice
 * goes to PrintVM as well as into the text, so both name the same printer. A mover status is
 * reduced to a level and a text, which SetMover writes together.
 */
#include "app/viewmodels/StatusViewModel.h"

#include "app/common/Fmt.h"
#include "app/viewmodels/ItemViewModels.h"
#include "app/viewmodels/QtText.h"

namespace velmaro::app::vm {

// Keeps only a reference, so print has to outlive this object.
StatusVM::StatusVM(PrintVM& print, QObject* parent) : Observable(parent), print_(print) {}

void StatusVM::SetPrinters(const QStringList& names, const QString& defaultName, const QString& remembered) {
    print_.SetPrinters(names);
    QString chosen;
    // Names must match exactly, case included. With printers "A" and "B", default "B" and a
    // remembered "C", the choice is "B". An empty list leaves chosen empty, which is still passed
    // to print_ and shown as saving to PDF.
    if (!remembered.isEmpty() && names.contains(remembered, Qt::CaseSensitive))
        chosen = remembered;
    else if (!defaultName.isEmpty() && names.contains(defaultName, Qt::CaseSensitive))
        chosen = defaultName;
    else if (!names.isEmpty())
        chosen = names.front();
    print_.setPrinter(chosen);
    setPrinterText(chosen.isEmpty() ? QStringLiteral("Yazıcı yok — PDF'e kaydedilir")
                                    : QStringLiteral("Yazıcı: ") + chosen);
}

void StatusVM::SetProcessorStatus(const std::optional<std::string>& failure) {
    setProgressText(failure ? QStringLiteral("Model hatası: ") + Q(*failure) : QStringLiteral("Modeller hazır"));
}

void StatusVM::SetMover(const QString& level, const QString& text) {
    setMoverLevel(level);
    setMoverText(text);
}

void StatusVM::UpdateMover(const std::optional<archive::MoverStatus>& status, const std::string& launch) {
    // Before the first status the line is grey and shows the launch text, or that it is connecting
    // when that text is empty.
    if (!status) {
        SetMover(QStringLiteral("grey"),
                 QStringLiteral("Mostrel: ") + (launch.empty() ? QStringLiteral("bağlanıyor…") : Q(launch)));
        return;
    }
    const std::string level = archive::MoverStatus::Level(*status);
    const QString queued = QString::number(status->QueuedJobs);
    // Any level other than green or yellow ends up red, and TargetOnline then selects the text:
    // the last error when the target is reachable, otherwise the jobs waiting locally. Megabytes
    // are decimal, so 34,000,000 queued bytes count as 34 MB.
    if (level == "green")
        SetMover(QStringLiteral("green"), QStringLiteral("Arşiv güncel"));
    else if (level == "yellow")
        SetMover(QStringLiteral("yellow"), QStringLiteral("Arşive kopyalanıyor: ") + queued + QStringLiteral(" iş · ") +
                                               Q(Fmt::Dec(static_cast<double>(status->QueuedBytes) / 1'000'000, 0)) +
                                               QStringLiteral(" MB"));
    else if (status->TargetOnline)
        SetMover(QStringLiteral("red"),
                 QStringLiteral("Arşiv hatası: ") + Q(status->LastError.value_or(std::string())));
    else
        SetMover(QStringLiteral("red"),
                 QStringLiteral("Arşiv hedefi yok — ") + queued + QStringLiteral(" iş yerelde bekliyor"));
}

}  // namespace velmaro::app::vm
