#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/viewmodels/ArchivePort.h"
#include "app/viewmodels/Observable.h"
#include "app/viewmodels/UiDispatch.h"

namespace velmaro::app::vm {

// The search inputs as the operator typed them.
struct ArchiveSearchInput {
    QString Text;
    QString Product;  // a package id or a word; empty for every product
    QString From;     // "dd.MM.yyyy"; anything else is no bound
    QString To;
};

// What a shown row says.
struct ArchiveRowItem {
    QString JobNo;
    QString Customer;
    QString Phone;  // masked
    QString Package;
    QString When;
    QString StateLabel;
    QString StateLevel;
};

// One line of the card's delivery log.
struct DeliveryItem {
    QString Status;
    QString Level;
    QString Line;
};

// What the card of one job shows and offers.
struct JobCard {
    archive::JobRow Row;
    QString Title;
    QString StateLabel;
    QString GateLevel;
    QString Placement;
    QString Customer;
    std::optional<QString> OldNumbers;
    QString Summary;
    std::optional<QString> RecipeSource;
    std::optional<QString> MasterLine;
    std::optional<QString> Outputs;
    bool FolderMissing = false;
    std::optional<std::filesystem::path> Folder;
    bool Printable = false;
    bool CanReprintOther = false;
    bool CanSendDigital = false;
    int Copies = 1;
    QStringList Printers;  // the ready printers, then "PDF'e kaydet"
    int PrinterIndex = 0;
    QList<QPair<QString, QString>> Packages;  // name and id
    int PackageIndex = 0;
    std::vector<DeliveryItem> Deliveries;  // newest first
    QStringList Events;                    // newest first, at most 12
};

// The operator's view of the job archive without its widgets: the search with
// product, date and quick filters on a worker, the rows and their pictures,
// the card of the selected job, reprints and the data-protection deletion. A
// result that a newer search or card superseded is dropped.
class ArchiveViewModel : public Observable {
    Q_OBJECT
    Q_PROPERTY(QString StatusText READ StatusText WRITE setStatusText NOTIFY StatusTextChanged)
    Q_PROPERTY(QString Filter READ Filter WRITE setFilter NOTIFY FilterChanged)
    VM_PROP(QString, StatusText);
    // "bugun", "hafta", "yarim"; empty for none.
    VM_PROP(QString, Filter);

public:
    static constexpr int Limit = 200;
    static inline const QString ToPdf = QStringLiteral("PDF'e kaydet");

    explicit ArchiveViewModel(std::shared_ptr<IArchivePort> port, QObject* parent = nullptr);

    // Only the ASCII digits; from 8 on the first four, " ••• ", then the two
    // pairs before the end: "9053 ••• 45 67". Fewer digits as they are, none as "—".
    static QString MaskPhone(const std::optional<std::string>& phone);

    // The product choices: every product first, then the packages, then the words.
    QList<QPair<QString, QString>> Products() const;
    // For the windows this one opens over the same archive.
    const std::shared_ptr<IArchivePort>& Port() const { return port_; }

    void Search(const ArchiveSearchInput& input);
    // The last search once more.
    void Refresh() { Search(input_); }
    const std::vector<archive::JobRow>& Rows() const { return rows_; }
    ArchiveRowItem RowItem(size_t index) const;
    // The row to select after a search: the one selected before when it is still found, else the first.
    int Selected() const { return selected_; }
    void Select(int index);
    std::optional<archive::JobRow> SelectedRow() const;
    // Asks for the picture of a shown row; ThumbnailLoaded brings it.
    void LoadThumbnail(size_t index);

    void ShowCard(const std::optional<archive::JobRow>& row);
    // The card shown now, or the text shown instead of one.
    const std::optional<JobCard>& Card() const { return card_; }
    QString CardText() const { return cardText_; }

    // A reprint; copies 0 takes the recorded ones, no printer the remembered one or else a PDF.
    void Reprint(const archive::JobRow& row, std::optional<PackageDef> package, bool toPdf,
                 std::optional<std::string> printer, int copies);
    // The card's two reprint buttons: its own package, or the package of that id; printer as chosen in the card.
    void ReprintSame(const archive::JobRow& row, const QString& printer, int copies);
    void ReprintAs(const archive::JobRow& row, const QString& packageId, const QString& printer, int copies);
    void DeletePerson(const archive::JobRow& row);
    void OpenFolder(const JobCard& card);
    // The question asked before a deletion.
    static QString DeleteQuestion(const archive::JobRow& row);
    // The banner line of a finished archive repair.
    static std::string RepairText(const archive::RepairReport& report);

signals:
    void StatusTextChanged();
    void FilterChanged();
    // A search's rows are there (or its failure is shown).
    void Searched();
    void CardChanged();
    void CardPhotoLoaded(const QImage& picture);
    void ThumbnailLoaded(int index, const QImage& picture);
    // The result line of every reprint that ran.
    void Message(const QString& text);
    // A reprint or a deletion has finished.
    void Finished();

private:
    void ShowFound(ArchiveSearch found, const QString& text);
    JobCard MakeCard(const archive::JobRow& row, const ArchiveService::JobDetail& detail);
    static std::optional<std::string> PrinterOf(const QString& choice);

    std::shared_ptr<IArchivePort> port_;
    ArchiveSearchInput input_;
    std::vector<archive::JobRow> rows_;
    int selected_ = -1;
    std::optional<JobCard> card_;
    QString cardText_;
    Generation searches_;
    Generation cards_;
};

}  // namespace velmaro::app::vm
