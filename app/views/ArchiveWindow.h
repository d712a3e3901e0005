#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/viewmodels/ArchiveViewModel.h"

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
// data-protection request. The window shows what its view-model finds and
// forwards the operator's actions to it; a picture that arrives for a row no
// longer shown is dropped.
class ArchiveWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int Limit = app::vm::ArchiveViewModel::Limit;
    static constexpr int DebounceMs = 160;

    // The window opens at the size the command line asks of the program's
    // windows, at most 1366×860.
    explicit ArchiveWindow(std::shared_ptr<app::vm::IArchivePort> port, QWidget* owner = nullptr,
                           const QString& initialText = {}, QSize size = QSize(1366, 768));
    ~ArchiveWindow() override;

    // Starts a search with the filters as they stand.
    void Run();
    void SetFilter(const std::optional<QString>& key);
    void ShowCard(const std::optional<archive::JobRow>& row);
    void Reprint(const archive::JobRow& row, std::optional<app::PackageDef> package, bool toPdf,
                 std::optional<std::string> printer, int copies);
    void DeletePerson(const archive::JobRow& row);

    QLineEdit* SearchBox() const { return search_; }
    QComboBox* ProductBox() const { return product_; }
    QListWidget* List() const { return list_; }
    QString StatusText() const;
    const std::vector<archive::JobRow>& Rows() const { return viewModel_->Rows(); }
    std::optional<QString> Filter() const;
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
    QWidget* BuildTopBar();
    QWidget* BuildStatusBar();
    QWidget* BuildCardPane();
    QPushButton* FilterButton(const QString& label, const QString& key);
    void Restart();
    void Clear();
    void ShowRows();
    void ShowCard();
    QWidget* CardView(const app::vm::JobCard& shown);
    QWidget* RowView(const app::vm::ArchiveRowItem& row, int index);
    void LoadVisibleThumbnails();
    void ShowThumbnail(int index, const QImage& image);
    void ShowFilter();
    std::optional<archive::JobRow> SelectedRow() const;

    app::vm::ArchiveViewModel* viewModel_;

    QLineEdit* search_ = nullptr;
    QComboBox* product_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QScrollArea* cardHost_ = nullptr;
    std::array<QPushButton*, 3> filters_{};
    QTimer debounce_;
    std::vector<QPointer<QLabel>> thumbs_;  // the picture cell of each shown row
    std::vector<bool> thumbAsked_;
    QPointer<QLabel> cardPhoto_;
    QString initialText_;
    bool opened_ = false;
};

}  // namespace velmaro::ui
