#pragma once

#include <QDialog>
#include <array>
#include <filesystem>
#include <optional>

#include "app/viewmodels/ArchiveRootViewModel.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

namespace velmaro::ui {

// Where the archive lives and what the job mover does with the local copies:
// the archive root with its connection test, the buffer policy and the FIFO
// quota. "Kaydet" writes the settings file and closes with Accepted; when the
// file cannot be written the dialog says so and stays open, and the settings
// record keeps its old values. The work is its view-model's.
class ArchiveDialog : public QDialog {
    Q_OBJECT
public:
    // These settings, saved into dataFolder (none: the program's data folder).
    ArchiveDialog(app::AppSettings& settings, std::optional<std::filesystem::path> dataFolder, QWidget* owner);

    QLineEdit* RootBox() const { return root_; }
    QRadioButton* PolicyButton(archive::BufferPolicy policy) const { return policies_[static_cast<size_t>(policy)]; }
    QSpinBox* QuotaBox() const { return quota_; }
    QWidget* TestRows() const { return testRows_; }
    QString ErrorText() const;

    // The connection test of the root box's path, on a worker.
    void Test();
    void Save();

signals:
    // A connection test's rows are shown.
    void Tested();

private:
    void Browse();
    void ClearRows();
    void ShowChecks();

    app::vm::ArchiveRootViewModel* viewModel_;
    QLineEdit* root_ = nullptr;
    QWidget* testRows_ = nullptr;
    QVBoxLayout* testLayout_ = nullptr;
    std::array<QRadioButton*, 3> policies_{};
    QSpinBox* quota_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace velmaro::ui
