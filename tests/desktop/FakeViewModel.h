#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

namespace velmaro::ui::testing {

// A stand-in for the compare step's child: its operations record their calls
// in the main stand-in's list.
class FakeCompare : public QObject {
    Q_OBJECT
public:
    FakeCompare(QStringList& calls, QObject* parent) : QObject(parent), calls_(calls) {}
    Q_INVOKABLE void ZoomFit() { calls_ << "ZoomFit"; }
    Q_INVOKABLE void Zoom100() { calls_ << "Zoom100"; }
    Q_INVOKABLE void ZoomEyes() { calls_ << "ZoomEyes"; }
    Q_INVOKABLE void SelectIndex(int index) { calls_ << QStringLiteral("SelectIndex %1").arg(index); }

private:
    QStringList& calls_;
};

// A stand-in for the main view-model: state as plain dynamic properties (set
// them with setProperty), operations that only record their calls.
class FakeViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* Status MEMBER Status CONSTANT)
    Q_PROPERTY(QObject* Update MEMBER Update CONSTANT)
    Q_PROPERTY(QObject* Source MEMBER Source CONSTANT)
    Q_PROPERTY(QObject* Compare MEMBER Compare CONSTANT)
public:
    FakeViewModel() {
        setProperty("Step", 0);
        setProperty("IsWait", true);
        setProperty("ShowChrome", true);
        setProperty("WindowTitle", "Velmaro");
        setProperty("Mod", "Ctrl");
        setProperty("ArchiveText", "Arşiv açılıyor…");
        setProperty("BannerText", QVariant());
        setProperty("ErrorText", QVariant());
        Update->setProperty("UpdateTitle", QVariant());
    }

    Q_INVOKABLE void NewJob() { Calls << "NewJob"; }
    Q_INVOKABLE void Next() { Calls << "Next"; }
    Q_INVOKABLE void Back() { Calls << "Back"; }
    Q_INVOKABLE void UndoEdit() { Calls << "UndoEdit"; }
    Q_INVOKABLE void NextPerson() { Calls << "NextPerson"; }
    Q_INVOKABLE void DismissBanner() { Calls << "DismissBanner"; }
    Q_INVOKABLE void ToggleCustomerView() { setProperty("CustomerView", !property("CustomerView").toBool()); }
    Q_INVOKABLE void ChoosePackageKey(int key) { Calls << QStringLiteral("ChoosePackageKey %1").arg(key); }
    Q_INVOKABLE void OutputAsync(const QString& kind) { Calls << "OutputAsync " + kind; }

    QStringList Calls;
    // The step children: the status lines, the update banner, the source, the compare step.
    QObject* Status = new QObject(this);
    QObject* Update = new QObject(this);
    QObject* Source = new QObject(this);
    QObject* Compare = new FakeCompare(Calls, this);

signals:
    void DigitalSendRequested(const QString& jobNo);
};

// An item of a list property (steps, persons, frames).
inline QObject* Item(QObject* parent, std::initializer_list<std::pair<const char*, QVariant>> properties) {
    auto* item = new QObject(parent);
    for (const auto& [name, value] : properties)
        item->setProperty(name, value);
    return item;
}

}  // namespace velmaro::ui::testing
