#pragma once

#include <QDialog>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/viewmodels/SettingsViewModel.h"

class QListWidget;
class QScrollArea;

namespace velmaro::ui {

using SettingsSources = app::vm::SettingsSources;

// The settings window: print packages, the job mover's logon start, LAN job
// numbering and its studio key, software updates. Switches are saved at once;
// package edits only with "Kaydet". The work is its view-model's.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    static const QStringList& SectionTitles();

    // Opens at the section of that title, the first one for none or an unknown title.
    SettingsWindow(SettingsSources sources, QWidget* owner, const QString& initialSection = {});

    // Builds the section of that title anew; every other text builds the packages section.
    void Show(const QString& title);
    QString ShownSection() const { return shown_; }
    // The packages catalogue was written or reset while the window was open.
    bool PackagesChanged() const { return viewModel_->PackagesChanged(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* PackagesSection();
    QWidget* MoverSection();
    QWidget* LanSection();
    QWidget* UpdatesSection();

    app::vm::SettingsViewModel* viewModel_;
    QListWidget* navigation_ = nullptr;
    QScrollArea* host_ = nullptr;
    QString shown_;
};

}  // namespace velmaro::ui
