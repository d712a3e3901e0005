#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/viewmodels/Command.h"
#include "app/viewmodels/ItemViewModels.h"
#include "app/viewmodels/Observable.h"
#include "app/viewmodels/Ports.h"
#include "app/viewmodels/UiDispatch.h"

namespace velmaro::app::vm {

// The package step: the catalogue's packages as cards, the one chosen with
// its sheet count, and a sketch and a line of its sheet.
class PackageVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> Packages READ PackageObjects NOTIFY PackagesChanged)
    Q_PROPERTY(QObject* SelectedPackage READ SelectedPackageObject NOTIFY SelectedPackageChanged)
    Q_PROPERTY(QImage PackagePreview READ PackagePreview NOTIFY PackagePreviewChanged)
    Q_PROPERTY(QString PackageInfo READ PackageInfo NOTIFY PackageInfoChanged)
    Q_PROPERTY(QObject* CopiesUpCommand READ CopiesUpCommand CONSTANT)
    Q_PROPERTY(QObject* CopiesDownCommand READ CopiesDownCommand CONSTANT)

    VM_PROP(QImage, PackagePreview);
    VM_PROP(QString, PackageInfo);

public:
    // sheetIsShown says whether a processed job shows its own sheet, so a late
    // sketch of the package does not replace it.
    PackageVM(IPackagePort& packages, std::function<bool()> sheetIsShown, QObject* parent);

    const QList<PackageCardVM*>& Packages() const { return packages_; }
    QList<QObject*> PackageObjects() const { return {packages_.begin(), packages_.end()}; }
    PackageCardVM* SelectedPackage() const { return selectedPackage_; }
    QObject* SelectedPackageObject() const { return selectedPackage_; }
    void SetSelectedPackage(PackageCardVM* card);
    // The card of that package id, or null.
    PackageCardVM* CardOf(const std::string& id) const;
    // The card of that key digit, or null.
    PackageCardVM* CardOfKey(int digit) const;

    // New cards from the catalogue, the chosen one kept by id.
    void FillPackages();
    // The biometric packages are closed to a frame whose resolution gate is red;
    // a closed chosen package gives way to the first open one.
    void UpdatePackageEnablement(bool redGate);
    void UpdatePackagePreview();
    void CopiesUp(PackageCardVM* card);
    void CopiesDown(PackageCardVM* card);

    QObject* CopiesUpCommand() const { return copiesUp_; }
    QObject* CopiesDownCommand() const { return copiesDown_; }

signals:
    void PackagesChanged();
    void SelectedPackageChanged();
    void PackagePreviewChanged();
    void PackageInfoChanged();
    // The chosen package's sheet count changed.
    void ChosenCopiesChanged(int copies);

private:
    void SetCopies(PackageCardVM* card, int copies);

    IPackagePort& port_;
    std::function<bool()> sheetIsShown_;
    QList<PackageCardVM*> packages_;
    PackageCardVM* selectedPackage_ = nullptr;
    Generation schematicGen_;  // package sheet sketches
    Command* copiesUp_;
    Command* copiesDown_;
};

}  // namespace velmaro::app::vm
