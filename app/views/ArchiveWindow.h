#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/services/PackageCatalog.h"
#include "app/viewmodels/UiDispatch.h"
#include "archive/JobArchiveTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmaro::ui {

// The operator's view of the job archive: a search over every job with
// product, date and quick filters, a result list with a small picture per
// job, and the card of the selected job, from which it is printed again,
// prepared for digital delivery, opened in the file manager or deleted on a
// data-protection request. It reads the service container directly. Searches
// and thumbnails run on workers; a result that a newer search superseded, or
// that arrives for a row no longer shown, is dropped.
class ArchiveWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int Limit = 200;
    static constexpr int DebounceMs = 160;

    explicit ArchiveWindow(QWidget* owner = nullptr, const QString& initialText = {});
    ~ArchiveWindow() override;

    // Only the ASCII digits; from 8 on the first four, " ••• ", then the two
    // pairs before the end: "9053 ••• 45 67". Fewer digits as they are, none as "—".
    static QString MaskPhone(const std::optional<std::string>& phone);

    // Starts a search with the filters as they stand.
    void Run();
    void SetFilter(const std::optional<QString>& key);
    void ShowCard(const std::optional<archive::JobRow>& row);
    void Reprint(const archive::JobRow& row, std::optional<app::PackageDef> package, bool toPdf,
                 std::optional<std::string> printer, int copies);
    void DeletePerson(const archive::JobRow& row);

    QLineEdit* SearchBox() const { return search_; }
    QComboBox* ProductBox() const { return product_; }
    QLineEdit* FromBox() const { return from_; }
    QLineEdit* ToBox() const { return to_; }
    QListWidget* List() const { return list_; }
    QString StatusText() const;
    const std::vector<archive::JobRow>& Rows() const { return rows_; }
    std::optional<QString> Filter() const { return filter_; }
    // The picture of a shown row, once its background load delivered it.
    QImage Thumbnail(int row) const;

signals:
    // The result line of every reprint that ran.
    void Message(const QString& text);
    // A search's rows are shown (or its failure is).
    void Searched();
    // A reprint or a deletion has finished and its card or list is rebuilt.
    void Finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Found;
    QWidget* BuildTopBar();
    QWidget* BuildStatusBar();
    QWidget* BuildCardPane();
    QPushButton* FilterButton(const QString& label, const QString& key);
    void Restart();
    void Clear();
    void ShowRows(Found found, const QString& text);
    QWidget* RowView(const archive::JobRow& row, int index);
    void LoadVisibleThumbnails();
    void SetStatus(const QString& text);
    std::optional<archive::JobRow> SelectedRow() const;

    QLineEdit* search_ = nullptr;
    QComboBox* product_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QScrollArea* cardHost_ = nullptr;
    std::array<QPushButton*, 3> filters_{};
    QTimer debounce_;
    std::optional<QString> filter_;
    std::vector<archive::JobRow> rows_;
    std::vector<QPointer<QLabel>> thumbs_;  // the picture cell of each shown row
    std::vector<bool> thumbAsked_;
    app::vm::Generation searches_;
    app::vm::Generation cards_;
    QString initialText_;
    bool opened_ = false;
};

}  // namespace velmaro::ui
