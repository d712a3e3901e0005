#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/services/AppSettings.h"
#include "app/viewmodels/Observable.h"
#include "archive/ArchiveRoot.h"

namespace velmaro::app::vm {

// Where the archive lives and what the job mover does with the local copies,
// without the dialog: the connection test of a root on a worker, and saving
// root, buffer policy and FIFO quota. Saving writes a copy of the settings
// first; only when the file was written does the settings record change.
class ArchiveRootViewModel : public Observable {
    Q_OBJECT
    Q_PROPERTY(QString ErrorText READ ErrorText WRITE setErrorText NOTIFY ErrorTextChanged)
    // Why the last save failed; empty while there is nothing to say.
    VM_PROP(QString, ErrorText);

public:
    // These settings, saved into dataFolder (none: the program's data folder).
    ArchiveRootViewModel(AppSettings& settings, std::optional<std::filesystem::path> dataFolder,
                         QObject* parent = nullptr);

    const AppSettings& Settings() const { return settings_; }
    static QString PolicyDescription(archive::BufferPolicy policy);

    // Tests the root as typed on a worker; false (and nothing runs) for a blank root.
    bool Test(const QString& root);
    // The rows of the last finished test.
    const std::vector<archive::RootCheck>& Checks() const { return checks_; }
    // True when the settings file was written.
    bool Save(const QString& root, archive::BufferPolicy policy, int quotaGb);

signals:
    void ErrorTextChanged();
    // A connection test's rows are there.
    void Tested();

private:
    AppSettings& settings_;
    std::optional<std::filesystem::path> dataFolder_;
    std::vector<archive::RootCheck> checks_;
};

}  // namespace velmaro::app::vm
