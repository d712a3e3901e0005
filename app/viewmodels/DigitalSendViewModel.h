#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/viewmodels/ArchivePort.h"
#include "app/viewmodels/Observable.h"

namespace velmaro::app::vm {

// The digital delivery of one filed job without its dialog: the offered photo
// specifications with their sizes, the send gate, and Send, which writes the
// files into the job folder and records a pending delivery ("bekliyor") whose
// recipient is kept only masked. Needs photo specifications the database
// knows; the constructor throws otherwise, and when the job cannot be read.
class DigitalSendViewModel : public Observable {
    Q_OBJECT
    Q_PROPERTY(QString StatusText READ StatusText WRITE setStatusText NOTIFY StatusTextChanged)
    VM_PROP(QString, StatusText);

public:
    // The delivery server the status line names.
    static constexpr const char* ServerHost = "teslim.velmaro.com.tr";
    // "Standart", "HQ", "Süper" for quality 0, 1, 2.
    static QString QualityTitle(int quality);

    DigitalSendViewModel(std::shared_ptr<IArchivePort> port, archive::JobRow row, QObject* parent = nullptr);

    // The offered photo specifications: the package's items, then the outputs
    // that name one, each once; "tr-biometric" when there are none.
    static std::vector<std::string> SpecIds(const ArchiveService::JobDetail& detail);
    const std::vector<std::string>& Specs() const { return specs_; }
    QString SpecName(const std::string& spec) const;
    QString JobNo() const;
    QString StdText(const std::string& spec) const;
    QString HqText(const std::string& spec) const;
    QString SuperText() const;
    // Send waits for the consent and an address with "@" and ".".
    static bool CanSend(const QString& address, bool consent);

    // Prepares and records on a worker; Sent tells whether the files are ready.
    void Send(const std::string& spec, int quality, bool withPng, const QString& recipient);

signals:
    void StatusTextChanged();
    void Sent(bool ready);

private:
    std::shared_ptr<IArchivePort> port_;
    std::shared_ptr<const SpecDb> specDb_;
    archive::JobRow row_;
    ArchiveService::JobDetail detail_;
    std::vector<std::string> specs_;
};

}  // namespace velmaro::app::vm
