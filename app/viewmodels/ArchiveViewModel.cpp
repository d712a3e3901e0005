/*
 * Runs the archive window's work without its widgets: searching, selecting, filling the job card,
 * reprinting and deleting, with the port doing the actual archive access. Slow port calls go to a
 * worker through Ui::OffUi and come back as signals, while quick ones such as Detail run in place.
 * The counters searches_ and cards_ tell late results from current ones: a number is taken before
 * the work starts and checked when it ends. A finished search goes through ShowFound to ShowCard,
 * which has MakeCard turn the job's record into display texts.
 */
#include "app/viewmodels/ArchiveViewModel.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "app/common/Fmt.h"
#include "app/common/Log.h"
#include "app/viewmodels/QtText.h"
#include "archive/DeliveryLog.h"
#include "archive/JobFolderFiles.h"
#include "archive/JobState.h"

namespace velmaro::app::vm {
namespace {

const QString AllProducts = QStringLiteral("Tüm ürünler");
const char* const ProductWords[] = {"biyometrik", "vesikalık", "vize", "okul", "abd", "duvar"};

QString OptionalText(const std::optional<std::string>& s) {
    return s ? Q(*s) : QString();
}

// A state without a label is shown by its stored text, so an unknown one still appears.
QString StateLabel(const std::string& state) {
    return Q(archive::JobState::Label(state).value_or(state));
}

// Drafts and processed jobs are unfinished (yellow); a job waiting for its
// deletion is red; everything else is done (green).
QString StateLevel(const std::string& state) {
    if (state == archive::JobState::Draft || state == archive::JobState::Processed) return QStringLiteral("yellow");
    if (state == archive::JobState::ToDelete) return QStringLiteral("red");
    return QStringLiteral("green");
}

QString WhenText(const DateTimeOffset& at) {
    return Q(Fmt::Date(at)) + QStringLiteral(" ") + Q(Fmt::Time(at));
}

// "dd.MM.yyyy" as typed; nothing when empty or not a date.
std::optional<CivilDate> DateOf(const QString& text) {
    // A day that does not exist, such as "31.02.2025", is invalid too; Search then leaves that end
    // of the date range unset.
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid()) return std::nullopt;
    return CivilDate{date.year(), date.month(), date.day()};
}

// The number of copies on the job's record, or 1 when the record or its package is missing.
int RecordCopies(const ArchiveService::JobDetail& detail) {
    return detail.Tarif && detail.Tarif->Package ? detail.Tarif->Package->Copies : 1;
}

QString RecipeSourceLine(const Recipe& recipe) {
    const auto& source = recipe.Source.Get();
    const auto& analysis = recipe.Analysis.Get();
    const double headPx = analysis.Gate ? analysis.Gate->HeadPx : 0;
    return QStringLiteral("Kaynak ") + Q(source.FileName.Get()) + QStringLiteral(" · ") +
           QString::number(source.OriginalWidth) + QStringLiteral("×") + QString::number(source.OriginalHeight) +
           QStringLiteral(" · baş ") + Q(Fmt::Int(headPx)) + QStringLiteral(" px");
}

// Time, kind and detail are there for each delivery; recipient, consent time and link expiry are
// added only when the entry has them.
QString DeliveryLine(const archive::DeliveryEntry& entry) {
    QString line = WhenText(entry.Ts) + QStringLiteral(" · ") + Q(archive::DeliveryLog::Kind(entry.Kind)) +
                   QStringLiteral(" · ") + Q(entry.Detail);
    if (entry.RecipientMasked) line += QStringLiteral(" · ") + Q(*entry.RecipientMasked);
    if (entry.ConsentAt) line += QStringLiteral(" · rıza ") + Q(Fmt::Time(*entry.ConsentAt));
    if (entry.ExpiresAt)
        line += QStringLiteral(" · bağlantı ") + Q(Fmt::Date(*entry.ExpiresAt)) + QStringLiteral("'e kadar");
    return line;
}

// Matches the stored status texts exactly; any other status counts as neither done nor failed and
// turns yellow.
QString DeliveryLevel(const std::string& status) {
    if (status == "tamam") return QStringLiteral("green");
    if (status == "hata") return QStringLiteral("red");
    return QStringLiteral("yellow");
}

}  // namespace

ArchiveViewModel::ArchiveViewModel(std::shared_ptr<IArchivePort> port, QObject* parent)
    : Observable(parent), port_(std::move(port)) {
    cardText_ = QStringLiteral("Bir iş seçin");
}

// Drops everything but the digits, then keeps the first four and the last four: "0532 123 45 67"
// becomes "0532 ••• 45 67". Under 8 digits those two parts would overlap, so the digits are
// returned as they are; no digits give a dash.
QString ArchiveViewModel::MaskPhone(const std::optional<std::string>& phone) {
    QString digits;
    for (const char c : phone.value_or(std::string()))
        if (c >= '0' && c <= '9') digits += QLatin1Char(c);
    if (digits.size() < 8) return digits.isEmpty() ? QStringLiteral("—") : digits;
    const int n = static_cast<int>(digits.size());
    return digits.left(4) + QStringLiteral(" ••• ") + digits.mid(n - 4, 2) + QStringLiteral(" ") + digits.right(2);
}

QList<QPair<QString, QString>> ArchiveViewModel::Products() const {
    // Each entry keeps what the search takes: a package id, or the word itself.
    QList<QPair<QString, QString>> products{{AllProducts, QString()}};
    for (const auto& p : port_->Packages())
        products.append({Q(p.Name), Q(p.Id)});
    for (const char* word : ProductWords)
        products.append({QString::fromUtf8(word), QString::fromUtf8(word)});
    return products;
}

// ---- search -------------------------------------------------------------------

void ArchiveViewModel::Search(const ArchiveSearchInput& input) {
    input_ = input;
    // With the archive closed only the status text changes: the rows and the card stay, and
    // Searched is still emitted so that listeners learn the search is over.
    if (const auto closed = port_->Closed()) {
        searches_.Next();  // a search still running is now out of date
        setStatusText(Q(*closed));
        emit Searched();
        return;
    }
    archive::ArchiveQuery query;
    query.Text = input.Text.toStdString();
    query.From = DateOf(input.From);
    query.To = DateOf(input.To);
    // Empty product and filter texts stay unset in the query; the "all products" entry carries
    // such an empty value.
    if (!input.Product.isEmpty()) query.Product = input.Product.toStdString();
    if (!Filter().isEmpty()) query.Filter = Filter().toStdString();
    query.Limit = Limit;
    // Taking a new number outdates any search still running, so a slow older one cannot replace
    // the rows of a newer one.
    const uint64_t g = searches_.Next();
    // The worker holds its own share of the port and a copy of the query, so it does not touch the
    // view-model's members.
    const std::shared_ptr<IArchivePort> port = port_;
    Ui::OffUi<ArchiveSearch>(
        this, [port, query] { return port->Search(query); }, [this, g] { return searches_.IsCurrent(g); },
        [this, text = input.Text](ArchiveSearch found) { ShowFound(std::move(found), text); },
        [this](std::string message) {
            // A failed search keeps the old rows and still emits Searched, as a finished one does.
            setStatusText(QStringLiteral("Aranamadı: ") + Q(message));
            Log::Write("arşiv araması: " + message);
            emit Searched();
        });
}

void ArchiveViewModel::ShowFound(ArchiveSearch found, const QString& text) {
    // Must be read before rows_ is replaced, since selected_ is only an index into the old rows.
    const std::optional<archive::JobRow> before = SelectedRow();
    rows_ = std::move(found.Rows);
    // As many rows as the limit allows may mean that more jobs match, so the count then gets a
    // "+".
    QString status = QString::number(rows_.size()) +
                     (static_cast<int>(rows_.size()) >= Limit ? QStringLiteral("+") : QString()) +
                     QStringLiteral(" sonuç");
    if (!text.trimmed().isEmpty()) status += QStringLiteral(" \"") + text + QStringLiteral("\" için");
    status += QStringLiteral(" · ") + QString::number(std::llround(found.Ms)) + QStringLiteral(" ms · arşivde ") +
              QString::number(found.Count) + QStringLiteral(" iş · kök ") +
              (found.Base ? QString::fromStdString(found.Base->string()) : QStringLiteral("erişilemez"));
    setStatusText(status);

    // The first row is the default, and -1 stands for an empty list. If the job selected before is
    // among the new rows, the selection follows it by job number: a job that moved from row 4 to
    // row 2 gives 2.
    selected_ = rows_.empty() ? -1 : 0;
    for (size_t i = 0; before && i < rows_.size(); ++i) {
        if (rows_[i].JobNo == before->JobNo) {
            selected_ = static_cast<int>(i);
            break;
        }
    }
    // The card is brought up to date before Searched, so a listener finds rows, selection and card
    // in agreement.
    ShowCard(SelectedRow());
    emit Searched();
}

// The index must be within the rows, as at() throws otherwise. The customer column falls back from
// the job's own customer to the parent job's number, then to a dash.
ArchiveRowItem ArchiveViewModel::RowItem(size_t index) const {
    const archive::JobRow& row = rows_.at(index);
    ArchiveRowItem item;
    item.JobNo = Q(row.JobNo);
    item.Customer = row.Customer      ? Q(*row.Customer)
                    : row.ParentJobNo ? QStringLiteral("aile işi · ") + Q(*row.ParentJobNo)
                                      : QStringLiteral("—");
    item.Phone = MaskPhone(row.Phone);
    item.Package = OptionalText(row.Package);
    item.When = WhenText(row.Created);
    item.StateLabel = StateLabel(row.State);
    item.StateLevel = StateLevel(row.State);
    return item;
}

// An index outside the rows clears the selection, and ShowCard then shows the prompt to pick a
// job.
void ArchiveViewModel::Select(int index) {
    selected_ = index >= 0 && index < static_cast<int>(rows_.size()) ? index : -1;
    ShowCard(SelectedRow());
}

// Returns a copy, so callers can keep the row while a new search replaces rows_.
std::optional<archive::JobRow> ArchiveViewModel::SelectedRow() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(rows_.size())) return std::nullopt;
    return rows_[static_cast<size_t>(selected_)];
}

void ArchiveViewModel::LoadThumbnail(size_t index) {
    if (index >= rows_.size()) return;
    // Reads the number without advancing it: loading pictures must not outdate the search, nor one
    // picture another.
    const uint64_t g = searches_.Current();
    const std::shared_ptr<IArchivePort> port = port_;
    const int shown = static_cast<int>(index);
    Ui::OffUi<QImage>(
        this, [port, row = rows_[index]] { return port->Thumbnail(row); },
        // Only for the rows of the search shown now.
        [this, g] { return searches_.IsCurrent(g); },
        [this, shown](QImage image) {
            if (!image.isNull()) emit ThumbnailLoaded(shown, image);
        },
        {});
}

// ---- job card -----------------------------------------------------------------

void ArchiveViewModel::ShowCard(const std::optional<archive::JobRow>& row) {
    // Advanced on every call, even when no card follows, so that a photo still loading for the
    // previous job is not shown on this one.
    const uint64_t g = cards_.Next();
    card_.reset();
    if (!row) {
        cardText_ = QStringLiteral("Bir iş seçin");
        emit CardChanged();
        return;
    }
    ArchiveService::JobDetail detail;
    try {
        // Runs on the interface thread. If the record cannot be read, the error's text takes the
        // place of the card, which was cleared above.
        detail = port_->Detail(*row);
    } catch (const std::exception& e) {
        cardText_ = Q(std::string(e.what()));
        emit CardChanged();
        return;
    }
    card_ = MakeCard(*row, detail);
    cardText_.clear();
    // The card appears at once with its texts; the photo follows later through CardPhotoLoaded,
    // and a job without a folder has none to load.
    emit CardChanged();
    if (!detail.Folder) return;
    const std::shared_ptr<IArchivePort> port = port_;
    Ui::OffUi<QImage>(
        this,
        [port, folder = *detail.Folder / archive::JobFolderFiles::OutputFolder] { return port->CardPhoto(folder); },
        [this, g] { return cards_.IsCurrent(g); },
        [this](QImage image) {
            if (!image.isNull()) emit CardPhotoLoaded(image);
        },
        {});
}

// Builds the card from the search row and the job's record. The record's parts are optional, so a
// missing record, recipe or folder leaves its own lines empty instead of failing the card.
JobCard ArchiveViewModel::MakeCard(const archive::JobRow& row, const ArchiveService::JobDetail& detail) {
    JobCard card;
    card.Row = row;
    const std::string& state = row.State;
    card.Title = QStringLiteral("İş ") + Q(row.JobNo);
    card.StateLabel = StateLabel(state);
    card.GateLevel = state == archive::JobState::Draft || state == archive::JobState::Processed
                         ? QStringLiteral("yellow")
                         : QStringLiteral("green");
    // The placement is a side detail: if it cannot be found out, its line stays empty and the rest
    // of the card is still built.
    try {
        card.Placement = Q(port_->Placement(row));
    } catch (const std::exception&) {
    }
    card.Customer = row.Customer ? Q(*row.Customer) : QStringLiteral("Müşteri adı yok");
    if (detail.Tarif && !detail.Tarif->OldJobNos.empty()) {
        QStringList old;
        for (const auto& no : detail.Tarif->OldJobNos)
            old << Q(no);
        card.OldNumbers = QStringLiteral("Eski no: ") + old.join(QStringLiteral(", "));
    }
    card.Copies = RecordCopies(detail);
    card.Summary = WhenText(row.Created) + QStringLiteral(" · ") + OptionalText(row.Package) + QStringLiteral(" · ") +
                   QString::number(card.Copies) + QStringLiteral(" kâğıt · telefon ") + MaskPhone(row.Phone);
    if (detail.Recipe) {
        card.RecipeSource = RecipeSourceLine(*detail.Recipe);
        const auto& master = detail.Recipe->Master.Get();
        QString line = QStringLiteral("Ana kopya transparan PNG ") + QString::number(master.Width) +
                       QStringLiteral("×") + QString::number(master.Height);
        if (detail.Recipe->Edits && !detail.Recipe->Edits->IsEmpty())
            line += QStringLiteral(" · elle düzeltme kayıtlı");
        card.MasterLine = line;
    }
    if (detail.Tarif) {
        QStringList files;
        for (const auto& output : detail.Tarif->Outputs)
            if (output.Kind == "cikti" || output.Kind == "baski") files << Q(output.File);
        // A job without outputs shows no empty "Çıktılar:" line.
        if (!files.isEmpty()) card.Outputs = QStringLiteral("Çıktılar: ") + files.join(QStringLiteral(" · "));
    }
    card.Folder = detail.Folder;
    card.FolderMissing = !detail.Folder;

    // Reprinting needs the job's folder and a state that is neither draft nor waiting for
    // deletion. Another package or a digital delivery needs the recipe as well.
    card.Printable = detail.Folder && state != archive::JobState::Draft && state != archive::JobState::ToDelete;
    card.CanReprintOther = card.Printable && detail.Recipe.has_value();
    card.CanSendDigital = card.Printable && detail.Recipe.has_value();
    for (const std::string& name : port_->PrinterNames())
        card.Printers << Q(name);
    // Looked up before the PDF entry is added. With printers A and B, a remembered B gives 1,
    // while an unknown or missing one gives -1 and so 0. Without printers, index 0 is the PDF
    // entry.
    const int remembered = static_cast<int>(card.Printers.indexOf(OptionalText(port_->SavedPrinter())));
    card.PrinterIndex = std::max(0, remembered);
    card.Printers << ToPdf;
    const std::optional<std::string> recordPackage =
        detail.Tarif && detail.Tarif->Package ? std::optional(detail.Tarif->Package->Id) : std::nullopt;
    // Preselects the first package that differs from the job's own, as this list serves reprints
    // in another one. With packages A, B and C, a job recorded as A starts at 1 and one recorded
    // as B at 0. If no other package exists, -1 becomes 0.
    int firstOther = -1;
    for (const auto& p : port_->Packages()) {
        card.Packages.append({Q(p.Name), Q(p.Id)});
        if (firstOther < 0 && (!recordPackage || p.Id != *recordPackage))
            firstOther = static_cast<int>(card.Packages.size()) - 1;
    }
    card.PackageIndex = std::max(0, firstOther);

    // Deliveries are listed from the last entry back to the first; events keep their order and
    // stop after twelve.
    for (auto it = detail.Deliveries.rbegin(); it != detail.Deliveries.rend(); ++it)
        card.Deliveries.push_back({Q(it->Status), DeliveryLevel(it->Status), DeliveryLine(*it)});
    for (size_t i = 0; i < detail.Events.size() && i < 12; ++i) {
        const auto& event = detail.Events[i];
        card.Events << WhenText(event.Ts) + QStringLiteral(" · ") + StateLabel(event.State) + QStringLiteral(" · ") +
                           Q(event.Detail);
    }
    return card;
}

void ArchiveViewModel::OpenFolder(const JobCard& card) {
    if (card.Folder) port_->OpenFolder(*card.Folder);
}

// ---- reprint and deletion ----------------------------------------------------

std::optional<std::string> ArchiveViewModel::PrinterOf(const QString& choice) {
    // No name means output to PDF: both reprint methods pass !name on as toPdf.
    if (choice.isEmpty() || choice == ToPdf) return std::nullopt;
    return choice.toStdString();
}

void ArchiveViewModel::ReprintSame(const archive::JobRow& row, const QString& printer, int copies) {
    const auto name = PrinterOf(printer);
    // No package is passed, which makes Reprint take the one on the job's record.
    Reprint(row, std::nullopt, !name, name, copies);
}

void ArchiveViewModel::ReprintAs(const archive::JobRow& row, const QString& packageId, const QString& printer,
                                 int copies) {
    std::optional<PackageDef> chosen;
    // The id is looked up in the current package list, not in the card's copy; an id that is not
    // there ends the call without starting a reprint.
    for (const auto& p : port_->Packages())
        if (Q(p.Id) == packageId) chosen = p;
    if (!chosen) return;
    const auto name = PrinterOf(printer);
    Reprint(row, chosen, !name, name, copies);
}

void ArchiveViewModel::Reprint(const archive::JobRow& row, std::optional<PackageDef> package, bool toPdf,
                               std::optional<std::string> printer, int copies) {
    ArchiveService::JobDetail detail;
    try {
        // The record is read again here, so package and copies come from the job as it is now and
        // not from the card.
        detail = port_->Detail(row);
    } catch (const std::exception& e) {
        setStatusText(QStringLiteral("Tekrar basılamadı: ") + Q(std::string(e.what())));
        return;
    }
    const std::optional<archive::JobPackage> recorded =
        detail.Tarif ? detail.Tarif->Package : std::optional<archive::JobPackage>();
    // A package chosen by the caller comes first, then the recorded one. With neither there is
    // nothing to print, and the call ends with a status text.
    if (!package && recorded) package = PackageDef::FromRecord(*recorded, port_->Packages());
    if (!package) {
        setStatusText(QStringLiteral("Paket bilgisi yok"));
        return;
    }
    // Zero or fewer copies means "as recorded": 0 with a record of 3 prints 3, and without a
    // recorded package 1.
    if (copies <= 0) copies = recorded ? recorded->Copies : 1;
    if (!toPdf && !printer) {
        printer = port_->SavedPrinter();
        if (!printer) toPdf = true;
    }
    setStatusText(QStringLiteral("Tekrar baskı hazırlanıyor…"));
    // Every failure ends in a result line: the status never stays at "hazırlanıyor".
    const auto shown = [this, row](app::OutputResult result) {
        setStatusText(Q(result.Message) + QStringLiteral(" (") + Q(Fmt::Sec(result.Ms)) + QStringLiteral(")"));
        emit Message(Q(result.Message));
        // Fetches the row anew because the reprint may have changed it; if the job is not found,
        // the row from the start is used.
        ShowCard(port_->Get(row.JobNo).value_or(row));
        emit Finished();
    };
    const std::shared_ptr<IArchivePort> port = port_;
    Ui::OffUi<app::OutputResult>(
        this,
        [port, row, chosen = *package, copies, toPdf, printer] {
            return port->Reprint(row, chosen, copies, toPdf, printer);
        },
        [] { return true; }, shown,
        [shown](std::string message) {
            Log::Write("tekrar baskı hatası: " + message);
            // A failure is wrapped as a result with 0 ms, so it takes the same way as a success:
            // status, message, card and Finished.
            shown(app::OutputResult{false, "Tekrar basılamadı: " + message, std::nullopt, 0});
        });
}

// Meant to be asked before DeletePerson, which starts deleting without a question of its own.
QString ArchiveViewModel::DeleteQuestion(const archive::JobRow& row) {
    return QStringLiteral("İş ") + Q(row.JobNo) + QStringLiteral(" (") +
           (row.Customer ? Q(*row.Customer) : QStringLiteral("adsız")) +
           QStringLiteral(") hem bu bilgisayardan hem arşiv kökünden kalıcı olarak silinecek: kaynak "
                          "kareler, ana kopya, çıktılar, teslim günlüğü. Geri alınamaz.");
}

void ArchiveViewModel::DeletePerson(const archive::JobRow& row) {
    if (port_->Closed()) {
        setStatusText(QStringLiteral("arşiv açık değil"));
        return;
    }
    const std::shared_ptr<IArchivePort> port = port_;
    Ui::OffUi<bool>(
        this, [port, row] { return port->DeleteJob(row, "KVKK: kişi silme talebi"); }, [] { return true; },
        [this, row](bool reached) {
            // False is not a failure: the archive root was out of reach, and the text says that
            // its copy is still to be deleted. Real failures arrive as exceptions in the second
            // callback.
            setStatusText(reached ? QStringLiteral("İş ") + Q(row.JobNo) + QStringLiteral(" silindi.")
                                  : QStringLiteral("İş ") + Q(row.JobNo) +
                                        QStringLiteral(
                                            " bu bilgisayardan silindi; arşiv kökü erişilemez, bağlanınca silinecek."));
            Refresh();
            emit Finished();
        },
        [this](std::string message) {
            Log::Write("UI HATASI: kişi silinemedi: " + message);
            setStatusText(QStringLiteral("Silinemedi: ") + Q(message));
            emit Finished();
        });
}

std::string ArchiveViewModel::RepairText(const archive::RepairReport& report) {
    std::string text = "Arşiv onarıldı: " + std::to_string(report.Imported) + "/" + std::to_string(report.Folders) +
                       " iş dizine yeniden yazıldı";
    // Both checksum counts appear as soon as one is above zero: 48 of 50 folders with 1 mismatch
    // and 0 missing gives "48/50", then "uyuşmayan 1, eksik 0". Unreadable folders are added only
    // when there are some.
    if (report.ShaMismatch + report.ShaMissing > 0) {
        text += " · sağlama uyuşmayan " + std::to_string(report.ShaMismatch) + ", eksik " +
                std::to_string(report.ShaMissing);
    }
    if (!report.Unreadable.empty()) text += " · okunamayan " + std::to_string(report.Unreadable.size());
    return text;
}

}  // namespace velmaro::app::vm
