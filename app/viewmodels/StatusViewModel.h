#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "app/viewmodels/Observable.h"
#include "archive/MoverStatus.h"

namespace velmaro::app::vm {

class PrintVM;

// The status bar's lines that follow the program's helpers: the printer in
// use, the processor's progress, the archive mover and the local network.
class StatusVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QString PrinterText READ PrinterText NOTIFY PrinterTextChanged)
    Q_PROPERTY(QString ProgressText READ ProgressText NOTIFY ProgressTextChanged)
    Q_PROPERTY(QString MoverText READ MoverText NOTIFY MoverTextChanged)
    Q_PROPERTY(QString MoverLevel READ MoverLevel NOTIFY MoverLevelChanged)
    Q_PROPERTY(QString LanText READ LanText NOTIFY LanTextChanged)

    VM_PROP(QString, PrinterText) = QStringLiteral("Yazıcı: aranıyor…");
    VM_PROP(QString, ProgressText) = QStringLiteral("Modeller yükleniyor…");
    VM_PROP(QString, MoverText) = QStringLiteral("Mostrel: bağlanıyor…");
    VM_PROP(QString, MoverLevel) = QStringLiteral("grey");
    VM_PROP(QString, LanText);

public:
    // The printers go to print, whose chosen printer the printer line names.
    StatusVM(PrintVM& print, QObject* parent);

    // The remembered printer when it is still there, else the system's
    // default, else the first.
    void SetPrinters(const QStringList& names, const QString& defaultName, const QString& remembered);
    void SetProcessorStatus(const std::optional<std::string>& failure);
    void SetMover(const QString& level, const QString& text);
    // The mover line from the mover's last status (none before the first one)
    // and the text of its start.
    void UpdateMover(const std::optional<archive::MoverStatus>& status, const std::string& launch);

signals:
    void PrinterTextChanged();
    void ProgressTextChanged();
    void MoverTextChanged();
    void MoverLevelChanged();
    void LanTextChanged();

private:
    PrintVM& print_;
};

}  // namespace velmaro::app::vm
