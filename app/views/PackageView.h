#pragma once

#include <QPointer>
#include <QWidget>

class QGridLayout;

namespace velmaro::ui {

// Step Package: the studio's packages as cards in rows of four (click or digit
// key chooses one, "−"/"+" set its sheets), the chosen package's sheet sketch
// and the state of the background processing.
class PackageView : public QWidget {
    Q_OBJECT
public:
    explicit PackageView(QObject* viewModel, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildActionBar();
    QWidget* BuildSidePanel();
    QWidget* BuildCard(QObject* card);
    void ShowCards(const QList<QObject*>& cards);
    void OnCardPressed(QObject* card, QObject* source);

    QPointer<QObject> viewModel_;
    QPointer<QObject> step_;  // the package step's child view-model
    QGridLayout* grid_ = nullptr;
};

}  // namespace velmaro::ui
