/*
 * Turns frame snapshots, check results, edits and print jobs into the texts, colour words and
 * change signals that views show. A frame takes each new snapshot through Update, and a person
 * derives its texts from the frames it lists. The review sliders share SetSlider, which reports a
 * user's edit, while Sync loads stored edits through the same setters without that report. The
 * print part fills its texts from one job and its sheet plan. Levels travel as words such as
 * "green" and "red".
 */
#include "app/viewmodels/ItemViewModels.h"

#include <algorithm>
#include <cmath>

#include "app/common/Fmt.h"
#include "app/services/Bitmaps.h"
#include "app/viewmodels/QtText.h"
#include "app/viewmodels/ReviewPanel.h"

namespace velmaro::app::vm {
namespace {

// The display bitmap reduced by a whole factor to a long side of about
// maxSide, each pixel the mean of its block (the shell's thumbnail rule).
QImage ThumbOf(const QImage& display, int maxSide) {
    // The conversion fixes four bytes per pixel in R, G, B, A order, which the copies below rely
    // on.
    const QImage rgba = display.convertToFormat(QImage::Format_RGBA8888);
    imaging::Bitmap bitmap{rgba.width(), rgba.height(), {}};
    // The cast to size_t comes first so that the product is not computed in int.
    bitmap.Pixels.resize(static_cast<size_t>(rgba.width()) * rgba.height() * 4);
    // Rows are copied one by one because scan lines are addressed by QImage's own stride, while
    // Bitmap is packed at width × 4.
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), rgba.width() * 4,
                    bitmap.Pixels.data() + static_cast<size_t>(y) * rgba.width() * 4);
    const imaging::Bitmap thumb = Bitmaps::Thumb(bitmap, maxSide);
    // This image allocates its own pixels, so it can be returned after thumb is gone.
    QImage out(thumb.Width, thumb.Height, QImage::Format_RGBA8888);
    for (int y = 0; y < thumb.Height; ++y)
        std::copy_n(thumb.Pixels.data() + static_cast<size_t>(y) * thumb.Width * 4, thumb.Width * 4, out.scanLine(y));
    return out;
}

}  // namespace

QString LevelOfScore(double total) {
    if (total >= 85) return QStringLiteral("green");
    if (total >= 60) return QStringLiteral("yellow");
    return QStringLiteral("red");
}

QString ComponentVM::ScoreText() const {
    return Q(Fmt::Int(score_));
}
QString ComponentVM::Level() const {
    return LevelOfScore(score_);
}

// The frame starts on its own zoom state, which is its child; SetActiveZoom may later point it to
// another.
FrameVM::FrameVM(FramePtr data, QObject* parent)
    : Observable(parent), data_(std::move(data)), ownZoom_(new ZoomState(this)), activeZoom_(ownZoom_) {
    // The first snapshot takes the same path as later ones, so all texts and levels are derived in
    // one place.
    Update(data_);
}

// Only the pointer changes hands: the previous state is not deleted and the new one is not
// adopted.
void FrameVM::SetActiveZoom(ZoomState* state) {
    if (state == activeZoom_) return;
    emit propertyChanging(QByteArrayLiteral("ActiveZoom"));
    activeZoom_ = state;
    emit ActiveZoomChanged();
}

QString FrameVM::Name() const {
    const std::string& n = data_->Name;
    // Only the last extension is cut: "a.b.jpg" gives "a.b", and a name without a dot stays whole.
    auto dot = n.rfind('.');
    return Q(dot == std::string::npos ? n : n.substr(0, dot));
}

QString FrameVM::Detail() const {
    if (Unreadable()) return Q(data_->Name) + QStringLiteral(" · okunamadı: ") + Q(*data_->Error);
    // The arguments are filled into the literal before the file name is joined to it, so a "%1" in
    // the name is left alone.
    QString d = Q(data_->Name) + QStringLiteral(" · %1×%2").arg(data_->SourceW).arg(data_->SourceH);
    if (!data_->Note.empty()) d += QStringLiteral(" (") + Q(data_->Note) + QStringLiteral(")");
    if (HeadPx() > 0) d += QStringLiteral(" · baş ") + Q(Fmt::Int(HeadPx())) + QStringLiteral(" px");
    return d;
}

// An error alone is not enough: a frame with a score, or one where the analysis found no face,
// does not count as unreadable. True guarantees that Error is set, which the callers rely on when
// they dereference it.
bool FrameVM::Unreadable() const {
    return data_->Error.has_value() && data_->Face != FrameSnapshot::Analysis::NoFace && !data_->Total;
}

QString FrameVM::PreviewText() const {
    return Unreadable() ? QStringLiteral("Okunamadı: ") + Q(*data_->Error) : QStringLiteral("önizleme yükleniyor…");
}

QString FrameVM::IodText() const {
    // The stored distance is in display pixels, so dividing by the scale returns it to source
    // pixels: 100 at scale 0.25 reads 400. The lower bound on the divisor prevents a division by
    // zero.
    if (m_Iod <= 0) return {};
    return QStringLiteral("göz arası ") + Q(Fmt::Int(m_Iod / std::max(data_->DisplayScale, 0.000001))) +
           QStringLiteral(" px");
}

QString FrameVM::ShortName(const std::string& id, const std::string& name) {
    static const std::pair<const char*, const char*> table[] = {
        {"gaze", "Bakış"},           {"roll", "Baş eğimi"},        {"shadow", "Gölge"},
        {"exposure", "Işık"},        {"eyes_open", "Göz açık"},    {"sharpness", "Keskinlik"},
        {"yaw_pitch", "Baş duruşu"}, {"resolution", "Çözünürlük"}, {"mouth_neutral", "Nötr ifade"},
    };
    for (const auto& [key, text] : table)
        if (id == key) return QString::fromUtf8(text);
    QString n = Q(name);
    // A name of 12 characters stays whole; from 13 on it is cut to 12.
    return n.size() >= 13 ? n.left(12) : n;  // characters, not bytes
}

void FrameVM::SetChips(const QList<QPair<QString, QString>>& chips) {
    qDeleteAll(reasons_);
    reasons_.clear();
    for (const auto& [text, level] : chips)
        reasons_.append(new ChipVM(text, level, this));
    emit ReasonsChanged();
}

// Takes over a snapshot and derives everything shown from it. Snapshots may arrive incomplete:
// parts that are absent, such as the picture or the eye points, leave the earlier values in place.
// The status then follows one of three branches: scored, still in work, or failed.
void FrameVM::Update(FramePtr data) {
    data_ = std::move(data);
    const FrameSnapshot& d = *data_;
    // The thumbnail is rebuilt only for a different picture, since reducing it touches every
    // pixel.
    if (!d.Display.isNull() && !Same(d.Display, m_Display)) {
        setDisplay(d.Display);
        setThumb(ThumbOf(d.Display, ThumbSide));
    }
    // Two points stored as x, y pairs are needed, hence four values. Points (100, 200) and (300,
    // 200) at scale 0.5 give the anchor (100, 100) and the distance 100 in display pixels.
    if (d.Face == FrameSnapshot::Analysis::Face && d.Kps.size() >= 4) {
        const double s = d.DisplayScale;
        setAnchor(QPointF((d.Kps[0] + d.Kps[2]) / 2 * s, (d.Kps[1] + d.Kps[3]) / 2 * s));
        setIod(std::hypot(d.Kps[2] - d.Kps[0], d.Kps[3] - d.Kps[1]) * s);
    }
    const QSize display = m_Display.size();
    // The focus is a share of the picture and so does not depend on its size: x 300 in a width of
    // 600 gives 0.5. An empty display is excluded because its size is the divisor.
    SetFaceFocus(HasFace() && !display.isEmpty()
                     ? std::optional(QPointF(m_Anchor.x() / display.width(), m_Anchor.y() / display.height()))
                     : std::nullopt);
    if (d.Total) {
        const double t = *d.Total;
        const double rounded = std::nearbyint(t);  // halves to even
        // The first score counts as a change, and later ones only when the rounded value differs:
        // 72.1 after 71.9 does not.
        const bool scoreChanged = !score_ || *score_ != rounded;
        score_ = rounded;
        const QString text = Q(Fmt::Int(t));
        // Covers a changed score whose text is equal to the one already shown, where the text
        // itself gives no reason for a signal.
        if (scoreChanged && Same(m_ScoreText, text)) emit ScoreTextChanged();
        setScoreText(text);
        setLevel(LevelOfScore(t));
        setStatus(QString());
        QList<QPair<QString, QString>> chips;
        if (d.Reasons.empty()) chips.append({QStringLiteral("sorun yok"), QStringLiteral("green")});
        // A reason is never shown in green: with a total of 90 it is still yellow, and it turns
        // red only when the total is red.
        const QString reasonLevel =
            LevelOfScore(t) == QStringLiteral("red") ? QStringLiteral("red") : QStringLiteral("yellow");
        // At most the first three reasons become chips, in the order the snapshot lists them.
        for (size_t i = 0; i < d.Reasons.size() && i < 3; ++i)
            chips.append({Q(d.Reasons[i]), reasonLevel});
        SetChips(chips);
        qDeleteAll(components_);
        components_.clear();
        for (const auto& c : d.Components)
            components_.append(new ComponentVM(ShortName(c.Id, c.Name), c.Score, this));
        emit ComponentsChanged();
    } else if (d.Face != FrameSnapshot::Analysis::NoFace && !d.Error) {
        // No score yet, but neither an error nor a missing face: only the status changes, naming
        // the preview until a picture is there and the scoring after that.
        setStatus(d.Display.isNull() ? QStringLiteral("önizleme…") : QStringLiteral("puanlanıyor…"));
    } else {
        // Reached with an error or without a face. A frame with both reads "Yüz yok", because
        // Unreadable excludes it.
        const bool unreadable = Unreadable();
        setStatus(unreadable ? QStringLiteral("Okunamadı") : QStringLiteral("Yüz yok"));
        // The importer's own reason ("HEIC desteklenmiyor", a cut file) tells the operator what to do.
        SetChips({unreadable ? qMakePair(Q(*d.Error), QStringLiteral("red"))
                             : qMakePair(QStringLiteral("yüz bulunamadı"), QStringLiteral("grey"))});
        setScoreText(QStringLiteral("—"));
        setLevel(QStringLiteral("grey"));
    }
    if (d.GateLevel) {
        const std::string& g = *d.GateLevel;
        setGateLevel(Q(g));
        // Any level other than "red" and "yellow" gets the word for green.
        const char* word = g == "red" ? "KIRMIZI" : g == "yellow" ? "SARI" : "YEŞİL";
        setGateText(QString::fromUtf8(word) + QStringLiteral(" ") + Q(Fmt::Int(d.HeadPx)) + QStringLiteral(" px"));
    }
    // Sent on every update because Detail is composed from the snapshot on each call and has no
    // stored value to compare.
    emit DetailChanged();
}

void FrameVM::SetFaceFocus(std::optional<QPointF> share) {
    // Leaves when both are empty or both hold the same point. The test of share comes first so
    // that an empty one is not dereferenced.
    if (share.has_value() == faceFocus_.has_value() && (!share || Same(*share, *faceFocus_))) return;
    emit propertyChanging(QByteArrayLiteral("FaceFocus"));
    faceFocus_ = share;
    emit FaceFocusChanged();
}

PersonVM::PersonVM(int index, bool notPerson, QObject* parent)
    : Observable(parent), index_(index), notPerson_(notPerson) {
    // Info and ChipText are composed from these values on each call, so a change of any of them is
    // passed on as InfoChanged.
    connect(this, &PersonVM::NameChanged, this, &PersonVM::InfoChanged);
    connect(this, &PersonVM::DoneTextChanged, this, &PersonVM::InfoChanged);
    connect(this, &PersonVM::SubJobChanged, this, &PersonVM::InfoChanged);
}

// The list is rebuilt element by element because a QList of FrameVM pointers does not convert to
// one of QObject pointers.
QList<QObject*> PersonVM::FrameObjects() const {
    QList<QObject*> out;
    for (FrameVM* f : frames_)
        out.append(f);
    return out;
}

QString PersonVM::Info() const {
    // This early return also protects front() below, which needs an element.
    if (frames_.isEmpty()) return QStringLiteral("0 kare");
    QString lo = frames_.front()->TakenText(), hi = lo;
    // All frames are scanned because their order is a ranking, not the time taken. The times are
    // compared as text, which gives time order only while the text has a fixed width, as "09:05"
    // and "10:40" do.
    for (FrameVM* f : frames_) {
        lo = std::min(lo, f->TakenText());
        hi = std::max(hi, f->TakenText());
    }
    QString s = QStringLiteral("%1 kare · ").arg(frames_.size()) + lo + QStringLiteral("–") + hi;
    if (!m_SubJob.isEmpty()) s += QStringLiteral(" · alt iş ") + m_SubJob;
    return s;
}

QString PersonVM::ChipText() const {
    QString s = Label();
    if (!m_Name.isEmpty()) s += QStringLiteral(" · ") + m_Name;
    if (!m_DoneText.isEmpty()) s += QStringLiteral(" · ") + m_DoneText;
    return s;
}

// The frame list is handed out by reference and changed from outside without a signal, so whoever
// changes it calls this afterwards.
void PersonVM::Refresh() {
    emit FramesChanged();
    emit InfoChanged();
}

// Icon and Brush test the same three words; a new level has to be added to both, or it shows "?"
// in grey.
QString CheckItemVM::Icon() const {
    if (level_ == QStringLiteral("pass")) return QStringLiteral("✓");
    if (level_ == QStringLiteral("warn")) return QStringLiteral("!");
    if (level_ == QStringLiteral("fail")) return QStringLiteral("✕");
    return QStringLiteral("?");
}

QString CheckItemVM::Brush() const {
    if (level_ == QStringLiteral("pass")) return QStringLiteral("green");
    if (level_ == QStringLiteral("warn")) return QStringLiteral("yellow");
    if (level_ == QStringLiteral("fail")) return QStringLiteral("red");
    return QStringLiteral("grey");
}

void ReviewVM::SetItems(const std::vector<CheckInfo>& checks) {
    // The old pointers are set aside so that the new rows are in place and announced before the
    // old ones go.
    const QList<QObject*> old = items_;
    emit propertyChanging(QByteArrayLiteral("Items"));
    items_.clear();
    for (const CheckInfo& c : checks)
        items_ << new CheckItemVM(Q(c.Title), Q(c.Detail), Q(c.Level), this);
    emit ItemsChanged();
    // Later: views may still hold the old rows until they rebuild.
    for (QObject* item : old)
        item->deleteLater();
}

EditMode ReviewVM::Mode() const {
    switch (tab_) {
        case 2: return EditMode::Brush;
        // Spot mode counts on tab 3 alone. The flag is kept on other tabs and takes effect again
        // on return.
        case 3: return spotMode_ ? EditMode::Spot : EditMode::View;
        case 4: return EditMode::Guides;
        default: return EditMode::View;
    }
}

// Both inputs are stored before any signal goes out, so a listener never reads a half-changed
// mode. Going from tab 0 to 1 stays in View and sends only TabIndexChanged; going from 3 to 4
// sends ModeChanged first.
void ReviewVM::SetModeInputs(int tab, bool spotMode) {
    const bool tabChanged = tab != tab_, spotChanged = spotMode != spotMode_;
    if (!tabChanged && !spotChanged) return;
    const EditMode before = Mode();
    emit propertyChanging(tabChanged ? QByteArrayLiteral("TabIndex") : QByteArrayLiteral("SpotMode"));
    tab_ = tab;
    spotMode_ = spotMode;
    if (Mode() != before) emit ModeChanged();
    if (tabChanged) emit TabIndexChanged();
    if (spotChanged) emit SpotModeChanged();
}

void ReviewVM::setTabIndex(int tab) {
    SetModeInputs(tab, spotMode_);
}

void ReviewVM::setSpotMode(bool on) {
    SetModeInputs(tab_, on);
}

namespace {

// "otomatik" at 0, else the word of the side and the value in hundredths.
QString Sided(double value, const char* warm, const char* cool) {
    if (value == 0) return QStringLiteral("otomatik");
    const QString number = Q(Fmt::Dec(value * 100, 0));
    // Only the plus is written here, since a negative number brings its own minus: 0.25 with
    // "sıcak" reads "sıcak +25".
    return value > 0 ? QString::fromUtf8(warm) + QStringLiteral(" +") + number
                     : QString::fromUtf8(cool) + QStringLiteral(" ") + number;
}

QString Signed(double value, int digits) {
    // Zero counts as positive and gets the plus too.
    return (value >= 0 ? QStringLiteral("+") : QString()) + Q(Fmt::Dec(value, digits));
}

}  // namespace

QString ReviewVM::TemperatureText() const {
    return Sided(temperature_, "sıcak", "soğuk");
}
QString ReviewVM::TintText() const {
    return Sided(tint_, "macenta", "yeşil");
}
QString ReviewVM::ExposureText() const {
    return Signed(exposure_, 2) + QStringLiteral(" EV");
}
// The value is a fraction shown in hundredths: 0.1 reads "+10".
QString ReviewVM::ContrastText() const {
    return Signed(contrast_ * 100, 0);
}
QString ReviewVM::SharpenText() const {
    return QStringLiteral("×") + Q(Fmt::Dec(sharpen_, 2));
}
// The sign stands before the number, as Turkish writes it: 0.25 reads "%25".
QString ReviewVM::SkinText() const {
    return QStringLiteral("%") + Q(Fmt::Dec(skin_ * 100, 0));
}
QString ReviewVM::BrushText() const {
    return Q(Fmt::Int(m_BrushRadius)) + QStringLiteral(" px");
}

// Only the wording depends on the product here; this method applies no limit to the sliders.
QString ReviewVM::RetouchNote() const {
    return m_IsBiometric
               ? QStringLiteral("Biyometrik ürün: yalnız leke giderme, hafif cilt yumuşatma (≤ %30) ve "
                                "netleştirme. Yüz özelliği sentezi (göz açma, ağız kapatma, tebessüm) yoktur.")
               : QStringLiteral("Serbest ürün: cilt yumuşatma ve leke serbest.");
}

// The shared path of the slider setters. An equal value ends it at once, so a view writing back
// what it has just read starts no new round of signals. The name and the signal passed in must
// belong to the same property as the field.
template <typename T>
void ReviewVM::SetSlider(T& field, T v, const char* name, void (ReviewVM::*changed)()) {
    if (Same(field, v)) return;
    emit propertyChanging(QByteArray(name));
    field = v;
    emit(this->*changed)();
    // The property's own signal goes out in any case; EditsChanged is held back while Sync loads
    // values, so loading is not taken for an edit.
    if (!syncing_) emit EditsChanged();
}

// The setters are inline in the header and the meta-object calls them from
// another translation unit; an optimised build that inlines every use here
// would otherwise leave no out-of-line copy to link against.
template void ReviewVM::SetSlider<double>(double&, double, const char*, void (ReviewVM::*)());
// A slider of a further type needs its own line here.
template void ReviewVM::SetSlider<bool>(bool&, bool, const char*, void (ReviewVM::*)());

// Loads stored edits into the controls. The flag has to cover all the setters below, so new ones
// belong between the two assignments.
void ReviewVM::Sync(const EditParams& edits, std::optional<double> baseSkin) {
    syncing_ = true;
    const LightEdit l = edits.L();
    setTemperature(l.Temperature);
    setTint(l.Tint);
    setExposure(l.ExposureEv);
    setContrast(l.Contrast);
    setLook(l.Look);
    setSharpen(l.Sharpen);
    // The edit's own value wins, then the base value, then 0.25. Only a missing value falls
    // through, so a stored 0 stays 0.
    setSkinSmooth(edits.SkinSmooth.value_or(baseSkin.value_or(0.25)));
    // Missing strokes or spots count as 0, the same as an empty list.
    setStrokeCount(edits.Mask ? static_cast<int>(edits.Mask->size()) : 0);
    setSpotCount(edits.Spots ? static_cast<int>(edits.Spots->size()) : 0);
    syncing_ = false;
}

RecentJobVM::RecentJobVM(const RecentJobInfo& job, QObject* parent)
    : QObject(parent),
      text_(Q(job.No) + QStringLiteral(" · ") + (job.Customer.empty() ? QStringLiteral("—") : Q(job.Customer)) +
            QStringLiteral(" · ") + Q(job.Package)),
      state_(Q(job.State)), placement_(Q(job.Placement)) {}

// Number, copies and compliance are set before the sheet is asked for, so they appear even when
// the layout fails.
void PrintVM::ShowJob(const JobContext& job, const IPackagePort& sheets) {
    setJobNo(Q(job.No));
    setCopies(job.Copies);
    setMessage(QString());
    const QString level = ReviewPanel::LevelOf(job.Facts.Worst);
    setComplianceLevel(level);
    // Any level other than green and yellow reads as red.
    setComplianceText(level == QStringLiteral("green")    ? QStringLiteral("Uyum yeşil")
                      : level == QStringLiteral("yellow") ? QStringLiteral("Uyum sarı (onaylandı)")
                                                          : QStringLiteral("Uyum kırmızı"));
    // An error from the sheet plan does not leave this method; its message takes the place of the
    // layout text.
    try {
        const SheetPlan plan = sheets.Sheet(job.Package);
        setPaperText(Q(plan.PaperName));
        setPaperWmm(Q(Fmt::Mm(plan.PaperWmm)) + QStringLiteral(" mm"));
        setPaperHmm(Q(Fmt::Mm(plan.PaperHmm)) + QStringLiteral(" mm"));
        QStringList items;
        for (const SheetItemInfo& item : plan.Items)
            items << QStringLiteral("%1 × ").arg(item.Count) + Q(item.NameTr);
        setLayoutText(Q(job.Package.Name) + QStringLiteral(": ") + items.join(QStringLiteral(" + ")) +
                      QStringLiteral(" · boşluk ") + Q(Fmt::Dec(plan.GapMm, 1)) + QStringLiteral(" mm"));
        // A plan without cells clears the text, since front() needs one. Otherwise the first cell
        // stands for the sheet.
        if (plan.Cells.empty()) {
            setCellText(QString());
        } else {
            const SheetCellMm& c = plan.Cells.front();
            // Millimetres to inches to pixels at 300 dpi, rounded to the nearest: 50 mm is 50 /
            // 25.4 × 300 = 590.55, so 591.
            const auto px = [](double mm) { return static_cast<long long>(std::llround(mm / 25.4 * 300)); };
            setCellText(QStringLiteral("Hücre ") + Q(Fmt::Dec(c.W, 1)) + QStringLiteral(" × ") + Q(Fmt::Dec(c.H, 1)) +
                        QStringLiteral(" mm · %1 × %2 px @ 300 dpi").arg(px(c.W)).arg(px(c.H)));
        }
    } catch (const std::exception& e) {
        setLayoutText(Q(e.what()));
    }
}

void PrintVM::SetRecent(const std::vector<RecentJobInfo>& jobs) {
    // The copy keeps the old rows reachable for deletion after recent_ has been refilled.
    const QList<QObject*> old = recent_;
    recent_.clear();
    for (const RecentJobInfo& job : jobs)
        recent_.append(new RecentJobVM(job, this));
    emit RecentChanged();
    // The views drop their rows on the change above; the old items go after.
    for (QObject* item : old)
        item->deleteLater();
}

}  // namespace velmaro::app::vm
