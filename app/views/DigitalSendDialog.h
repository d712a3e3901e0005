#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/viewmodels/DigitalSendViewModel.h"

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace velmaro::ui {

// Prepares the digital delivery of one filed job: photo specification,
// quality and optional transparent PNG, a note, the customer's address and
// consent. Send writes the files into the job folder and records a pending
// delivery ("bekliyor") whose recipient is kept only masked; sending the link
// is the delivery server's work. Needs the open archive and photo
// specifications the database knows; the constructor throws otherwise. The
// work is its view-model's.
class DigitalSendDialog : public QDialog {
    Q_OBJECT
public:
    // The delivery service the texts name.
    static constexpr const char* DeliveryHost = "teslim.velmaro.com.tr";
    static constexpr const char* SenderAddress = "teslim@velmaro.com.tr";

    DigitalSendDialog(std::shared_ptr<app::vm::IArchivePort> port, archive::JobRow row, QWidget* owner = nullptr);
    ~DigitalSendDialog() override;

    QString StdText(const std::string& spec) const { return viewModel_->StdText(spec); }
    QString HqText(const std::string& spec) const { return viewModel_->HqText(spec); }
    QString SuperText() const { return viewModel_->SuperText(); }

    const std::vector<std::string>& Specs() const { return viewModel_->Specs(); }
    QComboBox* SpecBox() const { return specBox_; }
    QLineEdit* EmailBox() const { return email_; }
    QCheckBox* ConsentBox() const { return consent_; }
    QCheckBox* PngBox() const { return png_; }
    QPushButton* SendButton() const { return send_; }
    QPlainTextEdit* NoteBox() const { return note_; }
    int Quality() const;
    QString SizeText(int quality) const;
    QString StatusText() const;

    void Send();

signals:
    // Send finished, with files ready or with its failure shown.
    void Sent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildBody();
    void Refresh();
    void Valid();
    std::string SelectedSpec() const;
    // Esc, Ctrl+Enter and the quality digits (not for a text field); true when taken.
    bool OnKey(const QKeyEvent& event, const QWidget* target);

    app::vm::DigitalSendViewModel* viewModel_;
    QComboBox* specBox_ = nullptr;
    std::array<QLabel*, 3> sizes_{};
    std::array<QRadioButton*, 3> qualities_{};
    QPlainTextEdit* note_ = nullptr;
    QPushButton* send_ = nullptr;
    QCheckBox* consent_ = nullptr;
    QLineEdit* email_ = nullptr;
    QCheckBox* png_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace velmaro::ui
