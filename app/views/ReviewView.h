#pragma once

#include <QPointer>
#include <QWidget>

class QTabWidget;

namespace velmaro::app::vm {
class MainViewModel;
}

namespace velmaro::ui {

class EditCanvas;

// The workflow view of step Review: the compliance rows of the processed
// photo, light and look sliders, the mask brush, spot removal and skin
// smoothing, the crown and chin guides, the master copy on the edit canvas
// beside the finished photo, and the way on to printing or back. It holds no
// state: everything is bound to the main view-model and its "Review" object
// by name, and every canvas edit goes to the main view-model as one call.
class ReviewView : public QWidget {
    Q_OBJECT
public:
    explicit ReviewView(QObject* viewModel, QWidget* parent = nullptr);

    EditCanvas* Canvas() const { return canvas_; }
    QTabWidget* Tabs() const { return tabs_; }

    // The "Maske fırçası" and "Kılavuzlar" buttons: the mask tab (2) and the guide tab (4).
    void OnBrushTab();
    void OnGuideTab();

private:
    app::vm::MainViewModel* Workflow() const;
    QObject* Review() const;
    void SetTab(int tab);
    QWidget* BuildTopBar();
    QWidget* BuildActionBar();
    QWidget* BuildTools();
    QWidget* BuildWorkArea();
    QWidget* ChecksTab();
    QWidget* LightTab();
    QWidget* MaskTab();
    QWidget* RetouchTab();
    QWidget* GuidesTab();

    QPointer<QObject> viewModel_;
    EditCanvas* canvas_ = nullptr;
    QTabWidget* tabs_ = nullptr;
};

}  // namespace velmaro::ui
