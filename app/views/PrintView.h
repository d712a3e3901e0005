#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace velmaro::ui {

// Step Print: customer and sheet options on the left, printer, sheet count
// and recent jobs on the right, the sheet preview with its size in the
// middle, and the print split button with its save entries below.
class PrintView : public QWidget {
    Q_OBJECT
public:
    explicit PrintView(QObject* viewModel, QWidget* parent = nullptr);
    QToolButton* PrintButton() const { return print_; }

private:
    QWidget* BuildActionBar();
    QWidget* BuildCustomerPanel();
    QWidget* BuildPrinterPanel();
    QWidget* BuildPreview();
    QObject* Print() const;

    QPointer<QObject> viewModel_;
    QToolButton* print_ = nullptr;
};

}  // namespace velmaro::ui
