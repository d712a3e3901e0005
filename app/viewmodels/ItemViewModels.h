/*
 * Presents the items and panels of the workflow window to bound views through Qt properties:
 * steps, chips, frames, persons, packages, checks, the review and the print panel. Classes with
 * changing state derive from Observable and name a NOTIFY signal for each changing property; the
 * fixed rows are plain QObjects with CONSTANT properties, so showing something else takes a new
 * object. Many texts, flags and limits are not stored but computed on each read, and they share
 * the signal of the value they come from. Data enters through calls such as FrameVM::Update,
 * ReviewVM::Sync and PrintVM::ShowJob. What the user changes leaves through writable properties
 * and, for the review sliders, through EditsChanged.
 */
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <optional>

#include "app/common/EditMode.h"
#include "app/viewmodels/Observable.h"
#include "app/viewmodels/Ports.h"
#include "app/viewmodels/ZoomState.h"

namespace velmaro::app::vm {

// One item of the step strip.
class StepVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(int N READ N CONSTANT)
    Q_PROPERTY(QString Title READ Title CONSTANT)
    Q_PROPERTY(QString State READ State WRITE setState NOTIFY StateChanged)
    Q_PROPERTY(bool IsCur READ IsCur NOTIFY StateChanged)
    Q_PROPERTY(bool IsDone READ IsDone NOTIFY StateChanged)
    Q_PROPERTY(QString NText READ NText NOTIFY StateChanged)
    VM_PROP(QString, State);

public:
    StepVM(int n, QString title, QString state, QObject* parent)
        : Observable(parent), m_State(std::move(state)), n_(n), title_(std::move(title)) {}
    int N() const { return n_; }
    QString Title() const { return title_; }
    // IsCur, IsDone and NText have no storage of their own. They are read from State, which is why
    // their properties all name StateChanged as their signal.
    bool IsCur() const { return m_State == QStringLiteral("cur"); }
    bool IsDone() const { return m_State == QStringLiteral("done"); }
    // A finished step shows a tick in place of its number: step 2 reads "2" while it is to do or
    // current, and "✓" once State is "done".
    QString NText() const { return IsDone() ? QStringLiteral("✓") : QString::number(n_); }
signals:
    void StateChanged();

private:
    int n_;
    QString title_;
};

// One issue chip of a frame card.
class ChipVM : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text CONSTANT)
    Q_PROPERTY(QString Level READ Level CONSTANT)
    Q_PROPERTY(bool IsGreen READ IsGreen CONSTANT)
    Q_PROPERTY(bool IsYellow READ IsYellow CONSTANT)
    Q_PROPERTY(bool IsRed READ IsRed CONSTANT)
    Q_PROPERTY(bool IsGrey READ IsGrey CONSTANT)
public:
    // A chip has no setters and no change signals, so another text or level needs a new chip in
    // the frame's list, not an edit of this one.
    ChipVM(QString text, QString level, QObject* parent)
        : QObject(parent), text_(std::move(text)), level_(std::move(level)) {}
    QString Text() const { return text_; }
    QString Level() const { return level_; }
    // The four flags let a view bind to a boolean instead of comparing strings. At most one is
    // true; a level in another spelling, such as "Green", leaves all four false.
    bool IsGreen() const { return level_ == QStringLiteral("green"); }
    bool IsYellow() const { return level_ == QStringLiteral("yellow"); }
    bool IsRed() const { return level_ == QStringLiteral("red"); }
    bool IsGrey() const { return level_ == QStringLiteral("grey"); }

private:
    QString text_, level_;
};

// One row of the score breakdown.
class ComponentVM : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name CONSTANT)
    Q_PROPERTY(double Score READ Score CONSTANT)
    Q_PROPERTY(QString ScoreText READ ScoreText CONSTANT)
    Q_PROPERTY(QString Level READ Level CONSTANT)
public:
    // The row is fixed once built: name and score cannot be set later, and a view reads CONSTANT
    // properties without listening for changes, so a new score needs a new row.
    ComponentVM(QString name, double score, QObject* parent) : QObject(parent), name_(std::move(name)), score_(score) {}
    QString Name() const { return name_; }
    double Score() const { return score_; }
    QString ScoreText() const;
    QString Level() const;

private:
    QString name_;
    double score_;
};

// Level of a score: green from 85, yellow from 60, else red.
QString LevelOfScore(double total);

// One frame of the current source: the same object in the compare list, the
// person groups and the no-person group; moved, never copied.
class FrameVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QImage Display READ Display NOTIFY DisplayChanged)
    Q_PROPERTY(QImage Thumb READ Thumb NOTIFY ThumbChanged)
    Q_PROPERTY(QPointF Anchor READ Anchor NOTIFY AnchorChanged)
    Q_PROPERTY(QVariant FaceFocus READ FaceFocus NOTIFY FaceFocusChanged)
    Q_PROPERTY(QObject* OwnZoom READ OwnZoom CONSTANT)
    Q_PROPERTY(QObject* ActiveZoom READ ActiveZoomObject NOTIFY ActiveZoomChanged)
    Q_PROPERTY(double Score READ ScoreOrNaN NOTIFY ScoreTextChanged)
    Q_PROPERTY(QString ScoreText READ ScoreText NOTIFY ScoreTextChanged)
    Q_PROPERTY(QString Level READ Level NOTIFY LevelChanged)
    Q_PROPERTY(QString Status READ Status NOTIFY StatusChanged)
    Q_PROPERTY(QString GateText READ GateText NOTIFY GateTextChanged)
    Q_PROPERTY(QString GateLevel READ GateLevel NOTIFY GateLevelChanged)
    Q_PROPERTY(int Rank READ Rank NOTIFY RankChanged)
    Q_PROPERTY(QString RankKey READ RankKey NOTIFY RankChanged)
    Q_PROPERTY(bool IsBest READ IsBest NOTIFY IsBestChanged)
    Q_PROPERTY(bool IsSelected READ IsSelected NOTIFY IsSelectedChanged)
    Q_PROPERTY(bool IsPicked READ IsPicked WRITE setIsPicked NOTIFY IsPickedChanged)
    Q_PROPERTY(bool LowConfidence READ LowConfidence NOTIFY LowConfidenceChanged)
    Q_PROPERTY(double Iod READ Iod NOTIFY IodChanged)
    Q_PROPERTY(QList<QObject*> Reasons READ Reasons NOTIFY ReasonsChanged)
    Q_PROPERTY(QList<QObject*> Components READ Components NOTIFY ComponentsChanged)
    Q_PROPERTY(QString Name READ Name CONSTANT)
    Q_PROPERTY(bool HasFace READ HasFace NOTIFY DetailChanged)
    Q_PROPERTY(double HeadPx READ HeadPx NOTIFY DetailChanged)
    Q_PROPERTY(QString Detail READ Detail NOTIFY DetailChanged)
    Q_PROPERTY(QString TakenText READ TakenText NOTIFY DetailChanged)
    Q_PROPERTY(QString IodText READ IodText NOTIFY DetailChanged)
    Q_PROPERTY(QString PreviewText READ PreviewText NOTIFY DetailChanged)
    VM_PROP(QImage, Display);
    VM_PROP(QImage, Thumb);
    VM_PROP(QPointF, Anchor);
    // The initializer after the macro lands on the member that the macro declares, here
    // m_ScoreText. Until a score is set the card shows an ellipsis with the neutral level "grey",
    // not the red of a bad score.
    VM_PROP(QString, ScoreText) = QStringLiteral("…");
    VM_PROP(QString, Level) = QStringLiteral("grey");
    VM_PROP(QString, Status) = QStringLiteral("önizleme…");
    VM_PROP(QString, GateText);
    VM_PROP(QString, GateLevel) = QStringLiteral("grey");
    // Rank 0 stands for unranked: RankKey turns just 1 to 9 into text, so the starting value gives
    // an empty key.
    VM_PROP(int, Rank) = 0;
    VM_PROP(bool, IsBest) = false;
    VM_PROP(bool, IsSelected) = false;
    // The one property of a frame that a view may write; the others have no WRITE and are set from
    // C++.
    VM_PROP(bool, IsPicked) = false;
    VM_PROP(bool, LowConfidence) = false;
    VM_PROP(double, Iod) = 0;

public:
    // data must not be null, here or in Update: getters such as HasFace, HeadPx and TakenText go
    // through data_ without a check.
    FrameVM(FramePtr data, QObject* parent);
    // OwnZoom stays the same for the life of the card, while SetActiveZoom can point ActiveZoom
    // elsewhere. A view that follows the zoom therefore has to bind to ActiveZoom and its signal.
    ZoomState* OwnZoom() const { return ownZoom_; }
    ZoomState* ActiveZoom() const { return activeZoom_; }
    // The same pointer as ActiveZoom, typed as QObject* because the property is declared with that
    // type.
    QObject* ActiveZoomObject() const { return activeZoom_; }
    void SetActiveZoom(ZoomState* state);
    // Refers to the member itself, whose content a later Update replaces. Copy the FramePtr to go
    // on working with one particular snapshot.
    const FramePtr& Data() const { return data_; }
    // Where the eyes lie as shares of the display's width and height, so that a
    // thumbnail cropped to its box shows the face, also of a full-length photo;
    // none without a face or a display.
    std::optional<QPointF> FaceFocusShare() const { return faceFocus_; }
    // The same as a QPointF, or an invalid value for none.
    QVariant FaceFocus() const { return faceFocus_ ? QVariant(*faceFocus_) : QVariant(); }
    // Takes the newest snapshot of the frame and refreshes the card.
    void Update(FramePtr data);

    // C++ code gets the optional; the property goes through ScoreOrNaN, since a double property
    // cannot be empty. NaN is unequal even to itself, so a view has to test for it with isNaN and
    // not with a comparison.
    std::optional<double> Score() const { return score_; }
    double ScoreOrNaN() const { return score_.value_or(NaN); }
    // The key is at most one digit: rank 3 gives "3", while rank 0 and ranks from 10 up give an
    // empty string.
    QString RankKey() const { return m_Rank >= 1 && m_Rank <= 9 ? QString::number(m_Rank) : QString(); }
    QList<QObject*> Reasons() const { return reasons_; }
    QList<QObject*> Components() const { return components_; }
    QString Name() const;
    // Two conditions must hold: the analysis reported a face, and Kps has at least four entries. A
    // Face state with three entries still gives false, and MainViewModel::Next then refuses to go
    // on with this frame.
    bool HasFace() const { return data_->Face == FrameSnapshot::Analysis::Face && data_->Kps.size() >= 4; }
    // Reads 0 until the snapshot has a GateLevel, whatever its HeadPx field holds by then.
    double HeadPx() const { return data_->GateLevel ? data_->HeadPx : 0; }
    QString Detail() const;
    // The frame could not be read or analysed; the snapshot's Error says why.
    bool Unreadable() const;
    // What stands in the photo's place while there is no preview.
    QString PreviewText() const;
    QString TakenText() const { return QString::fromStdString(data_->TakenText); }
    QString IodText() const;

    static QString ShortName(const std::string& id, const std::string& name);
    // Long side of the thumbnails of the groups view.
    static constexpr int ThumbSide = 220;

signals:
    void DisplayChanged();
    void ThumbChanged();
    void AnchorChanged();
    void FaceFocusChanged();
    // The Score property uses this signal too, so changing score_ without raising it leaves bound
    // views on the old number.
    void ScoreTextChanged();
    void LevelChanged();
    void StatusChanged();
    void GateTextChanged();
    void GateLevelChanged();
    void RankChanged();
    void IsBestChanged();
    void IsSelectedChanged();
    void IsPickedChanged();
    void LowConfidenceChanged();
    void IodChanged();
    void ActiveZoomChanged();
    void ReasonsChanged();
    void ComponentsChanged();
    // One signal stands for HasFace, HeadPx, Detail, TakenText, IodText and PreviewText, which are
    // computed when read. A snapshot change that does not raise it leaves these six stale in the
    // views.
    void DetailChanged();

private:
    void SetChips(const QList<QPair<QString, QString>>& chips);
    void SetFaceFocus(std::optional<QPointF> share);

    FramePtr data_;
    ZoomState* ownZoom_ = nullptr;
    ZoomState* activeZoom_ = nullptr;
    // Empty means no score, which is not the same as a score of 0: ScoreOrNaN gives NaN for the
    // first and 0 for the second.
    std::optional<double> score_;
    std::optional<QPointF> faceFocus_;
    // Typed as QObject pointers to match the Reasons and Components properties. A QList of raw
    // pointers owns nothing, so taking an entry out does not delete the object.
    QList<QObject*> reasons_;
    QList<QObject*> components_;
};

// One person of a card with several people.
class PersonVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(int Index READ Index CONSTANT)
    Q_PROPERTY(QString Label READ Label CONSTANT)
    Q_PROPERTY(QString Name READ Name WRITE setName NOTIFY NameChanged)
    Q_PROPERTY(QList<QObject*> Frames READ FrameObjects NOTIFY FramesChanged)
    Q_PROPERTY(QString Info READ Info NOTIFY InfoChanged)
    Q_PROPERTY(QString ChipText READ ChipText NOTIFY InfoChanged)
    Q_PROPERTY(bool IsCurrent READ IsCurrent WRITE setIsCurrent NOTIFY IsCurrentChanged)
    Q_PROPERTY(bool IsDone READ IsDone WRITE setIsDone NOTIFY IsDoneChanged)
    Q_PROPERTY(QString DoneText READ DoneText WRITE setDoneText NOTIFY DoneTextChanged)
    Q_PROPERTY(QString SubJob READ SubJob WRITE setSubJob NOTIFY SubJobChanged)
    Q_PROPERTY(bool LowConfidence READ LowConfidence WRITE setLowConfidence NOTIFY LowConfidenceChanged)
    Q_PROPERTY(bool IsNotPerson READ IsNotPerson CONSTANT)
    VM_PROP(QString, Name);
    VM_PROP(bool, IsCurrent) = false;
    // MainViewModel::FinishOutput sets this together with DoneText once the person's job has been
    // output, and then asks for the next person who is not done.
    VM_PROP(bool, IsDone) = false;
    VM_PROP(QString, DoneText);
    VM_PROP(QString, SubJob);
    VM_PROP(bool, LowConfidence) = false;

public:
    // Index and notPerson are fixed here and their properties are CONSTANT, so renumbering a
    // person takes a new object.
    PersonVM(int index, bool notPerson, QObject* parent);
    int Index() const { return index_; }
    // Built from the index alone, independent of the editable Name: index 2 gives "Kişi 2".
    QString Label() const { return QStringLiteral("Kişi %1").arg(index_); }
    bool IsNotPerson() const { return notPerson_; }
    // Hands out the list itself for changing. Edits made through it raise no signal, so call
    // Refresh afterwards or the views keep the old frames, Info and ChipText.
    QList<FrameVM*>& Frames() { return frames_; }
    const QList<FrameVM*>& Frames() const { return frames_; }
    // A QList<FrameVM*> does not convert to the QList<QObject*> that the property needs, so this
    // returns a list of its own; changing the result leaves the group as it was.
    QList<QObject*> FrameObjects() const;
    QString Info() const;
    QString ChipText() const;
    // Re-announces the frames, Info and ChipText.
    void Refresh();

signals:
    void NameChanged();
    void FramesChanged();
    void InfoChanged();
    void IsCurrentChanged();
    void IsDoneChanged();
    void DoneTextChanged();
    void SubJobChanged();
    void LowConfidenceChanged();

private:
    int index_;
    bool notPerson_;
    // MainViewModel::StartPerson hands these same card objects to the compare list. Taking a frame
    // out of the group is therefore no reason to delete it.
    QList<FrameVM*> frames_;
};

// One package card of step Package.
class PackageCardVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QString Key READ Key CONSTANT)
    Q_PROPERTY(QString Name READ Name CONSTANT)
    Q_PROPERTY(QString Desc READ Desc CONSTANT)
    Q_PROPERTY(QString Summary READ Summary CONSTANT)
    Q_PROPERTY(bool IsBiometric READ IsBiometric CONSTANT)
    Q_PROPERTY(QString Badge READ Badge CONSTANT)
    Q_PROPERTY(int Copies READ Copies WRITE setCopies NOTIFY CopiesChanged)
    Q_PROPERTY(QString CopiesText READ CopiesText NOTIFY CopiesChanged)
    Q_PROPERTY(bool IsSelected READ IsSelected WRITE setIsSelected NOTIFY IsSelectedChanged)
    Q_PROPERTY(bool IsEnabled READ IsEnabled WRITE setIsEnabled NOTIFY IsEnabledChanged)
    Q_PROPERTY(QString Note READ Note WRITE setNote NOTIFY NoteChanged)
    VM_PROP(int, Copies) = 1;
    VM_PROP(bool, IsSelected) = false;
    // MainViewModel::ChoosePackage returns at once for a card that is not enabled, so clearing
    // this flag blocks the choice itself and not just the look of the card.
    VM_PROP(bool, IsEnabled) = true;
    VM_PROP(QString, Note);

public:
    // The card keeps its own PackageDef. It does not follow later changes of the package, which is
    // why MainViewModel::ReloadPackages fills the cards anew.
    PackageCardVM(PackageDef package, QString key, QString summary, bool biometric, QObject* parent)
        : Observable(parent), package_(std::move(package)), key_(std::move(key)), summary_(std::move(summary)),
          biometric_(biometric) {}
    // The reference lives as long as the card. What must survive a refill of the cards has to be
    // copied first, as MainViewModel::ReloadPackages does with the Id.
    const PackageDef& Package() const { return package_; }
    QString Key() const { return key_; }
    QString Name() const { return QString::fromStdString(package_.Name); }
    QString Desc() const { return QString::fromStdString(package_.Desc); }
    QString Summary() const { return summary_; }
    bool IsBiometric() const { return biometric_; }
    QString Badge() const {
        return biometric_ ? QStringLiteral("Resmî · biyometrik") : QStringLiteral("Serbest rötuş");
    }
    // Computed from m_Copies, so its property shares CopiesChanged; 3 copies read "3 kâğıt".
    QString CopiesText() const { return QString::number(m_Copies) + QStringLiteral(" kâğıt"); }

signals:
    void CopiesChanged();
    void IsSelectedChanged();
    void IsEnabledChanged();
    void NoteChanged();

private:
    PackageDef package_;
    QString key_, summary_;
    bool biometric_;
};

// One compliance row of the review panel.
class CheckItemVM : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title CONSTANT)
    Q_PROPERTY(QString Detail READ Detail CONSTANT)
    Q_PROPERTY(QString Level READ Level CONSTANT)
    Q_PROPERTY(QString Icon READ Icon CONSTANT)
    Q_PROPERTY(QString Brush READ Brush CONSTANT)
public:
    // Rows are not updated in place: a new check result goes through ReviewVM::SetItems, which
    // puts new rows in their place.
    CheckItemVM(QString title, QString detail, QString level, QObject* parent)
        : QObject(parent), title_(std::move(title)), detail_(std::move(detail)), level_(std::move(level)) {}
    QString Title() const { return title_; }
    QString Detail() const { return detail_; }
    QString Level() const { return level_; }
    // "✓" pass, "!" warn, "✕" fail, "?" anything else.
    QString Icon() const;
    // The row's traffic-light level ("green", "yellow", "red", "grey"); the
    // view colours it from the theme.
    QString Brush() const;

private:
    QString title_, detail_, level_;
};

// The review panel: compliance rows, light and retouch sliders, brush and
// guides of the edit canvas, and the pictures before and after.
class ReviewVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QImage Before READ Before NOTIFY BeforeChanged)
    Q_PROPERTY(QImage After READ After NOTIFY AfterChanged)
    Q_PROPERTY(QString Title READ Title NOTIFY TitleChanged)
    Q_PROPERTY(QString Summary READ Summary NOTIFY SummaryChanged)
    Q_PROPERTY(QString OverallText READ OverallText NOTIFY OverallTextChanged)
    Q_PROPERTY(QString OverallLevel READ OverallLevel NOTIFY OverallLevelChanged)
    Q_PROPERTY(bool IsGreen READ IsGreen NOTIFY OverallLevelChanged)
    Q_PROPERTY(bool IsYellow READ IsYellow NOTIFY OverallLevelChanged)
    Q_PROPERTY(bool IsRed READ IsRed NOTIFY OverallLevelChanged)
    Q_PROPERTY(bool PrintAllowed READ PrintAllowed NOTIFY PrintAllowedChanged)
    Q_PROPERTY(QList<QObject*> Items READ Items NOTIFY ItemsChanged)
    Q_PROPERTY(QImage MasterPreview READ MasterPreview NOTIFY MasterPreviewChanged)
    Q_PROPERTY(double MasterWidth READ MasterWidth NOTIFY MasterWidthChanged)
    Q_PROPERTY(double CrownY READ CrownY NOTIFY CrownYChanged)
    Q_PROPERTY(double ChinY READ ChinY NOTIFY ChinYChanged)
    Q_PROPERTY(double EyeY READ EyeY NOTIFY EyeYChanged)
    Q_PROPERTY(QString HistoryText READ HistoryText NOTIFY HistoryTextChanged)
    Q_PROPERTY(QString BusyText READ BusyText NOTIFY BusyTextChanged)
    Q_PROPERTY(QString HeadText READ HeadText NOTIFY HeadTextChanged)
    Q_PROPERTY(int TabIndex READ TabIndex WRITE setTabIndex NOTIFY TabIndexChanged)
    Q_PROPERTY(bool SpotMode READ SpotMode WRITE setSpotMode NOTIFY SpotModeChanged)
    Q_PROPERTY(int Mode READ ModeValue NOTIFY ModeChanged)
    Q_PROPERTY(double Temperature READ Temperature WRITE setTemperature NOTIFY TemperatureChanged)
    Q_PROPERTY(QString TemperatureText READ TemperatureText NOTIFY TemperatureChanged)
    Q_PROPERTY(double Tint READ Tint WRITE setTint NOTIFY TintChanged)
    Q_PROPERTY(QString TintText READ TintText NOTIFY TintChanged)
    Q_PROPERTY(double Exposure READ Exposure WRITE setExposure NOTIFY ExposureChanged)
    Q_PROPERTY(QString ExposureText READ ExposureText NOTIFY ExposureChanged)
    Q_PROPERTY(double Contrast READ Contrast WRITE setContrast NOTIFY ContrastChanged)
    Q_PROPERTY(QString ContrastText READ ContrastText NOTIFY ContrastChanged)
    Q_PROPERTY(bool Look READ Look WRITE setLook NOTIFY LookChanged)
    Q_PROPERTY(double Sharpen READ Sharpen WRITE setSharpen NOTIFY SharpenChanged)
    Q_PROPERTY(QString SharpenText READ SharpenText NOTIFY SharpenChanged)
    Q_PROPERTY(double SkinSmooth READ SkinSmooth WRITE setSkinSmooth NOTIFY SkinSmoothChanged)
    Q_PROPERTY(QString SkinText READ SkinText NOTIFY SkinSmoothChanged)
    Q_PROPERTY(double BrushRadius READ BrushRadius WRITE setBrushRadius NOTIFY BrushRadiusChanged)
    Q_PROPERTY(QString BrushText READ BrushText NOTIFY BrushRadiusChanged)
    Q_PROPERTY(double BrushFeather READ BrushFeather WRITE setBrushFeather NOTIFY BrushFeatherChanged)
    Q_PROPERTY(bool BrushAdd READ BrushAdd WRITE setBrushAdd NOTIFY BrushAddChanged)
    Q_PROPERTY(bool IsBiometric READ IsBiometric WRITE setIsBiometric NOTIFY IsBiometricChanged)
    Q_PROPERTY(double SkinSmoothMax READ SkinSmoothMax NOTIFY IsBiometricChanged)
    Q_PROPERTY(double SharpenMax READ SharpenMax NOTIFY IsBiometricChanged)
    Q_PROPERTY(bool ShowExpression READ ShowExpression NOTIFY IsBiometricChanged)
    Q_PROPERTY(QString RetouchNote READ RetouchNote NOTIFY IsBiometricChanged)
    Q_PROPERTY(bool CanUndo READ CanUndo NOTIFY CanUndoChanged)
    Q_PROPERTY(int SpotCount READ SpotCount NOTIFY SpotCountChanged)
    Q_PROPERTY(int StrokeCount READ StrokeCount NOTIFY StrokeCountChanged)
    VM_PROP(QImage, Before);
    VM_PROP(QImage, After);
    VM_PROP(QString, Title);
    VM_PROP(QString, Summary);
    VM_PROP(QString, OverallText);
    // IsGreen, IsYellow and IsRed are derived from this level and share its signal. The starting
    // value "grey" makes all three false.
    VM_PROP(QString, OverallLevel) = QStringLiteral("grey");
    VM_PROP(bool, PrintAllowed) = true;
    VM_PROP(QImage, MasterPreview);
    // Starting at 1 and not at 0 keeps a division by the width defined before a picture has set
    // the real one.
    VM_PROP(double, MasterWidth) = 1;
    // NaN marks a guide without a position. 0 could not do so, because it is itself a valid
    // coordinate.
    VM_PROP(double, CrownY) = NaN;
    VM_PROP(double, ChinY) = NaN;
    VM_PROP(double, EyeY) = NaN;
    VM_PROP(QString, HistoryText) = QStringLiteral("Geçmiş: otomatik");
    VM_PROP(QString, BusyText);
    VM_PROP(QString, HeadText);
    // MainViewModel::AddSpot derives the size of a spot from this radius: the starting value of 24
    // gives 0.4 * 24 = 9.6.
    VM_PROP(double, BrushRadius) = 24;
    // The brush settings do not raise EditsChanged. They enter an edit when a stroke or a spot is
    // added, so changing them alone starts no render.
    VM_PROP(double, BrushFeather) = 8;
    VM_PROP(bool, BrushAdd) = false;
    // The slider limits, ShowExpression and RetouchNote depend on this flag and name its signal as
    // theirs, so one change refreshes all of them.
    VM_PROP(bool, IsBiometric) = true;
    VM_PROP(bool, CanUndo) = false;
    VM_PROP(int, SpotCount) = 0;
    VM_PROP(int, StrokeCount) = 0;

public:
    using Observable::Observable;

    bool IsGreen() const { return m_OverallLevel == QStringLiteral("green"); }
    bool IsYellow() const { return m_OverallLevel == QStringLiteral("yellow"); }
    bool IsRed() const { return m_OverallLevel == QStringLiteral("red"); }
    // The next SetItems deletes the objects behind these pointers, so do not keep them past
    // ItemsChanged.
    QList<QObject*> Items() const { return items_; }
    // Replaces the compliance rows (the old ones are deleted).
    void SetItems(const std::vector<CheckInfo>& checks);

    // The selected tab: 0 checks, 1 light, 2 mask, 3 retouch, 4 guides.
    int TabIndex() const { return tab_; }
    // Mode is computed from the tab and the spot switch together. Either setter can therefore
    // change the mode, and views learn of that through ModeChanged, not through the setter's own
    // signal.
    void setTabIndex(int tab);
    bool SpotMode() const { return spotMode_; }
    void setSpotMode(bool on);
    // Brush on the mask tab, spot on the retouch tab while spot removal is on,
    // guides on the guides tab, else view.
    app::EditMode Mode() const;
    // The property carries the enum's number, so views that compare Mode with a number depend on
    // the values of app::EditMode.
    int ModeValue() const { return static_cast<int>(Mode()); }

    double Temperature() const { return temperature_; }
    double Tint() const { return tint_; }
    double Exposure() const { return exposure_; }
    double Contrast() const { return contrast_; }
    bool Look() const { return look_; }
    double Sharpen() const { return sharpen_; }
    double SkinSmooth() const { return skin_; }
    // The seven slider setters share SetSlider and hand it the field, the property name and the
    // signal to raise. They are written out, unlike the VM_PROP members, because a move must also
    // raise EditsChanged, except while Sync is copying.
    void setTemperature(double v) { SetSlider(temperature_, v, "Temperature", &ReviewVM::TemperatureChanged); }
    void setTint(double v) { SetSlider(tint_, v, "Tint", &ReviewVM::TintChanged); }
    void setExposure(double v) { SetSlider(exposure_, v, "Exposure", &ReviewVM::ExposureChanged); }
    void setContrast(double v) { SetSlider(contrast_, v, "Contrast", &ReviewVM::ContrastChanged); }
    void setLook(bool on) { SetSlider(look_, on, "Look", &ReviewVM::LookChanged); }
    void setSharpen(double v) { SetSlider(sharpen_, v, "Sharpen", &ReviewVM::SharpenChanged); }
    void setSkinSmooth(double v) { SetSlider(skin_, v, "SkinSmooth", &ReviewVM::SkinSmoothChanged); }

    QString TemperatureText() const;
    QString TintText() const;
    QString ExposureText() const;
    QString ContrastText() const;
    QString SharpenText() const;
    QString SkinText() const;
    QString BrushText() const;

    // A biometric photo gets a much lower ceiling: 0.3 instead of 1.0 for smoothing, and 1.5
    // instead of 2.5 for sharpening. These getters report the limits to the view.
    double SkinSmoothMax() const { return m_IsBiometric ? 0.3 : 1.0; }
    double SharpenMax() const { return m_IsBiometric ? 1.5 : 2.5; }
    bool ShowExpression() const { return !m_IsBiometric; }
    QString RetouchNote() const;

    // Copies the job's edits into the sliders without raising EditsChanged;
    // the skin smoothing falls back to the edit base's, then to 0.25.
    void Sync(const EditParams& edits, std::optional<double> baseSkin = std::nullopt);

signals:
    void BeforeChanged();
    void AfterChanged();
    void TitleChanged();
    void SummaryChanged();
    void OverallTextChanged();
    void OverallLevelChanged();
    void PrintAllowedChanged();
    void ItemsChanged();
    void MasterPreviewChanged();
    void MasterWidthChanged();
    void CrownYChanged();
    void ChinYChanged();
    void EyeYChanged();
    void HistoryTextChanged();
    void BusyTextChanged();
    void HeadTextChanged();
    void TabIndexChanged();
    void SpotModeChanged();
    void ModeChanged();
    void TemperatureChanged();
    void TintChanged();
    void ExposureChanged();
    void ContrastChanged();
    void LookChanged();
    void SharpenChanged();
    void SkinSmoothChanged();
    void BrushRadiusChanged();
    void BrushFeatherChanged();
    void BrushAddChanged();
    void IsBiometricChanged();
    void CanUndoChanged();
    void SpotCountChanged();
    void StrokeCountChanged();
    // A light or retouch slider moved (not while the job's edits are copied in).
    void EditsChanged();

private:
    // T is deduced from both field and v, so the two must have exactly the same type: double with
    // double, or bool with bool as for Look. Passing an int for a double field would not compile.
    template <typename T>
    void SetSlider(T& field, T v, const char* name, void (ReviewVM::*changed)());
    // Takes both inputs of Mode in one call, so the mode before and after can be compared once for
    // a change of either.
    void SetModeInputs(int tab, bool spotMode);

    QList<QObject*> items_;
    int tab_ = 0;
    bool spotMode_ = false;
    double temperature_ = 0;
    double tint_ = 0;
    double exposure_ = 0;
    double contrast_ = 0;
    bool look_ = true;
    // The starting values of sharpening and smoothing lie within the biometric limits too: 1.0 is
    // below 1.5, and 0.25 is below 0.3.
    double sharpen_ = 1.0;
    double skin_ = 0.25;
    // Marks the time in which Sync copies a job's edits in. If EditsChanged were raised then,
    // MainViewModel would commit the loaded values as a new edit, with an undo entry and a render
    // of its own.
    bool syncing_ = false;
};

// One line of the recent-jobs list.
class RecentJobVM : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text CONSTANT)
    Q_PROPERTY(QString State READ State CONSTANT)
    Q_PROPERTY(QString Placement READ Placement CONSTANT)
public:
    // The row keeps finished strings and no reference to job, so job need not outlive this call.
    RecentJobVM(const RecentJobInfo& job, QObject* parent);
    QString Text() const { return text_; }
    QString State() const { return state_; }
    QString Placement() const { return placement_; }

private:
    QString text_, state_, placement_;
};

// The print panel.
class PrintVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QString JobNo READ JobNo NOTIFY JobNoChanged)
    Q_PROPERTY(QString CustomerName READ CustomerName WRITE setCustomerName NOTIFY CustomerNameChanged)
    Q_PROPERTY(QString Phone READ Phone WRITE setPhone NOTIFY PhoneChanged)
    Q_PROPERTY(bool CutLines READ CutLines WRITE setCutLines NOTIFY CutLinesChanged)
    Q_PROPERTY(bool Caption READ Caption WRITE setCaption NOTIFY CaptionChanged)
    Q_PROPERTY(QStringList Printers READ Printers NOTIFY PrintersChanged)
    Q_PROPERTY(QString Printer READ Printer WRITE setPrinter NOTIFY PrinterChanged)
    Q_PROPERTY(bool HasPrinter READ HasPrinter NOTIFY PrintersChanged)
    Q_PROPERTY(QString PrimaryLabel READ PrimaryLabel NOTIFY PrintersChanged)
    Q_PROPERTY(int Copies READ Copies NOTIFY CopiesChanged)
    Q_PROPERTY(bool Busy READ Busy NOTIFY BusyChanged)
    Q_PROPERTY(QString Message READ Message NOTIFY MessageChanged)
    Q_PROPERTY(QString ComplianceLevel READ ComplianceLevel NOTIFY ComplianceLevelChanged)
    Q_PROPERTY(QString ComplianceText READ ComplianceText NOTIFY ComplianceTextChanged)
    Q_PROPERTY(QImage Preview READ Preview NOTIFY PreviewChanged)
    Q_PROPERTY(QString PaperText READ PaperText NOTIFY PaperTextChanged)
    Q_PROPERTY(QString PaperWmm READ PaperWmm NOTIFY PaperWmmChanged)
    Q_PROPERTY(QString PaperHmm READ PaperHmm NOTIFY PaperHmmChanged)
    Q_PROPERTY(QString LayoutText READ LayoutText NOTIFY LayoutTextChanged)
    Q_PROPERTY(QString CellText READ CellText NOTIFY CellTextChanged)
    Q_PROPERTY(QList<QObject*> Recent READ Recent NOTIFY RecentChanged)
    VM_PROP(QString, PaperText);
    VM_PROP(QString, PaperWmm);
    VM_PROP(QString, PaperHmm);
    VM_PROP(QString, LayoutText);
    VM_PROP(QString, CellText);
    VM_PROP(QString, JobNo);
    // MainViewModel::OutputAsync copies the name and the phone when an output starts; typing on
    // while it runs does not change that output.
    VM_PROP(QString, CustomerName);
    VM_PROP(QString, Phone);
    // CutLines and Caption go into both the preview and the output, so a change here calls for a
    // new preview if the two are to agree.
    VM_PROP(bool, CutLines) = true;
    VM_PROP(bool, Caption) = true;
    // An empty name stands for no particular printer; MainViewModel::OutputAsync then passes no
    // printer name on.
    VM_PROP(QString, Printer);
    // The property has no WRITE. The operator changes it through MainViewModel::CopiesPrintUp and
    // CopiesPrintDown, which hold it between 1 and 50 and copy it into the open job.
    VM_PROP(int, Copies) = 1;
    // While this is true an output is running, and MainViewModel refuses a second output, new
    // edits and the way back from the print step.
    VM_PROP(bool, Busy) = false;
    VM_PROP(QString, Message);
    VM_PROP(QString, ComplianceLevel) = QStringLiteral("green");
    VM_PROP(QString, ComplianceText);
    VM_PROP(QImage, Preview);

public:
    using Observable::Observable;
    QStringList Printers() const { return printers_; }
    // The signal also covers HasPrinter and PrimaryLabel. The selected Printer is left alone, so
    // the caller has to keep it in step with the new names.
    void SetPrinters(QStringList names) {
        printers_ = std::move(names);
        emit PrintersChanged();
    }
    bool HasPrinter() const { return !printers_.isEmpty(); }
    // MainViewModel chooses between printing and PDF by the same HasPrinter test. Change both
    // places together, or the button will do something other than it says.
    QString PrimaryLabel() const { return HasPrinter() ? QStringLiteral("Yazdır") : QStringLiteral("PDF'e kaydet"); }
    QList<QObject*> Recent() const { return recent_; }
    void SetRecent(const std::vector<RecentJobInfo>& jobs);
    // The panel for a job about to be printed: its number, copies and verdict,
    // and the paper, items and first cell of its package's sheet (the layout's
    // message instead when the sheet cannot be laid out).
    void ShowJob(const JobContext& job, const IPackagePort& sheets);

signals:
    void PaperTextChanged();
    void PaperWmmChanged();
    void PaperHmmChanged();
    void LayoutTextChanged();
    void CellTextChanged();
    void RecentChanged();
    void JobNoChanged();
    void CustomerNameChanged();
    void PhoneChanged();
    void CutLinesChanged();
    void CaptionChanged();
    void PrintersChanged();
    void PrinterChanged();
    void CopiesChanged();
    void BusyChanged();
    void MessageChanged();
    void ComplianceLevelChanged();
    void ComplianceTextChanged();
    void PreviewChanged();

private:
    QStringList printers_;
    QList<QObject*> recent_;
};

}  // namespace velmaro::app::vm
