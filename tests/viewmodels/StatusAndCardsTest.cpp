/*
 * Runs the main view model and its panels against fake services and checks the exact texts, levels
 * and steps that the operator sees. Most tests share one pattern: fill the fixture's fake `s`,
 * call Make, trigger an action, poll with Eventually until the asynchronous result arrives, then
 * read the other properties directly. The order matters, because the fake has to hold its answers
 * before the action that asks for them, and a signal spy has to exist before the call that emits.
 * Four plain TESTs need no main view model and exercise the frame, print and source view models
 * from hand-built data.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/common/Fmt.h"
#include "viewmodels/WorkflowFakes.h"

namespace velmaro::app::vm::test {
namespace {

// Flattens the reason chips to "text/level" strings in display order, so one comparison covers
// wording, colour, count and order. The static_cast is unchecked and relies on Reasons() holding
// nothing but ChipVM objects.
QStringList ChipTexts(const FrameVM* f) {
    QStringList out;
    for (QObject* o : f->Reasons()) {
        auto* chip = static_cast<ChipVM*>(o);
        out << chip->Text() + "/" + chip->Level();
    }
    return out;
}

// Opens a folder whose listing shows no frame, and waits for the opening to end.
void OpenEmpty(MainViewModel& m, const QString& folder) {
    // The spy is attached before the folder is opened, so an early signal is still counted. A
    // failed ASSERT in this helper returns from the helper only; the calling test carries on.
    QSignalSpy empty(&m, &MainViewModel::SourceEmpty);
    m.OpenFolder(folder);
    ASSERT_TRUE(Eventually([&] { return empty.count() == 1; }));
}

TEST_F(Workflow, StartUpShowsTheArchiveAndOffersTheNewestUnfinishedJob) {
    s.Startup.PendingNos = {"100", "101"};
    s.Startup.NewestBanner = "Yarım kalan iş var: 101 · Biyometrik · işlendi (14:05). Kaldığı yerden devam edilsin mi?";
    s.Startup.TempsCleaned = 2;
    auto& m = Make();
    // These four texts are the state before InitAsync, so they must be read ahead of that call;
    // afterwards they may change at any turn of the event loop.
    EXPECT_EQ(m.ArchiveText(), QStringLiteral("Arşiv açılıyor…"));
    EXPECT_EQ(m.Status()->PrinterText(), QStringLiteral("Yazıcı: aranıyor…"));
    EXPECT_EQ(m.Status()->ProgressText(), QStringLiteral("Modeller yükleniyor…"));
    EXPECT_EQ(m.WindowTitle(), QStringLiteral("Velmaro"));
    m.InitAsync();
    // Only the archive text is waited for. The banner and the log line are then read without
    // polling, so start-up has to have set both by the time this text appears.
    ASSERT_TRUE(Eventually([&] { return m.ArchiveText() == QStringLiteral("Arşiv: /arsiv · bugün 0 iş"); }));
    EXPECT_TRUE(m.BannerIsResume());
    EXPECT_EQ(m.BannerText(), QString::fromStdString(s.Startup.NewestBanner));
    EXPECT_NE(LogText().find("açılış: 2 yarım dosya temizlendi"), std::string::npos);
    m.DismissBanner();
    // isNull is stricter than isEmpty: a dismissed banner has to be a null QString, and an empty
    // but non-null one would fail here.
    EXPECT_TRUE(m.BannerText().isNull());

    // A second view model gets its own services, so the failure cannot touch the first one. The
    // services are declared first and therefore outlive the view model that uses them.
    FakeServices failing;
    failing.Archive = false;
    MainViewModel broken(failing, {});
    broken.InitAsync();
    ASSERT_TRUE(Eventually([&] { return broken.ArchiveText() == QStringLiteral("Arşiv: HATA"); }));
    EXPECT_EQ(broken.ErrorText(), QStringLiteral("arşiv açılamadı"));
    EXPECT_TRUE(broken.BannerText().isNull()) << "no resume offer without an archive";
    broken.DismissError();
    EXPECT_TRUE(broken.ErrorText().isNull());
}

TEST_F(Workflow, StatusLinesOfPrinterModelsAndMover) {
    auto& m = Make();
    // Choice order: the remembered printer if it is listed, else the system default, else the
    // first name. In row one the first name is "hp", so getting "HP" shows an exact,
    // case-sensitive match. In row two "c" is not listed, so the default B wins. With no printers
    // the choice is empty and the panel saves to PDF.
    const struct {
        QStringList names;
        QString systemDefault, remembered, printer, text;
    } printers[] = {
        {{"hp", "HP"}, "", "HP", "HP", "Yazıcı: HP"},
        {{"A", "B"}, "B", "c", "B", "Yazıcı: B"},
        {{"A", "B"}, "", "", "A", "Yazıcı: A"},
        {{}, "", "X", "", "Yazıcı yok — PDF'e kaydedilir"},
    };
    // One view model takes all rows in turn, so each call must replace the previous choice; the
    // last row would otherwise still show printer A.
    for (const auto& p : printers) {
        m.Status()->SetPrinters(p.names, p.systemDefault, p.remembered);
        EXPECT_EQ(m.Print()->Printer(), p.printer);
        EXPECT_EQ(m.Status()->PrinterText(), p.text);
        EXPECT_EQ(m.Print()->PrimaryLabel(),
                  p.names.isEmpty() ? QStringLiteral("PDF'e kaydet") : QStringLiteral("Yazdır"));
    }

    // An empty optional means that the models loaded; a string is the reason why they did not, and
    // is shown as it is.
    m.Status()->SetProcessorStatus(std::nullopt);
    EXPECT_EQ(m.Status()->ProgressText(), QStringLiteral("Modeller hazır"));
    m.Status()->SetProcessorStatus(std::string("yüz ağı bulunamadı"));
    EXPECT_EQ(m.Status()->ProgressText(), QStringLiteral("Model hatası: yüz ağı bulunamadı"));

    // Builds one mover report. The error time is filled in only along with an error, so the two
    // fields stay consistent.
    auto status = [](bool online, int jobs, int64_t bytes, std::optional<std::string> error) {
        archive::MoverStatus st;
        st.TargetOnline = online;
        st.QueuedJobs = jobs;
        st.QueuedBytes = bytes;
        st.LastError = error;
        if (error) st.LastErrorAt = DateTimeOffset::Now();
        return std::optional(st);
    };
    // Rows go from no report to the worst one. Without a report the launch text is shown, or
    // "bağlanıyor…" if that is empty too. With the target online an error outranks the queue: two
    // jobs are waiting in the fifth row, yet the line is red and names the error. 2,500,000 bytes
    // show as 2 MB, not 3.
    const struct {
        std::optional<archive::MoverStatus> status;
        std::string launch;
        QString level, text;
    } movers[] = {
        {std::nullopt, "", "grey", "Mostrel: bağlanıyor…"},
        {std::nullopt, "başlatıldı", "grey", "Mostrel: başlatıldı"},
        {status(true, 0, 0, std::nullopt), "", "green", "Arşiv güncel"},
        {status(true, 3, 2'500'000, std::nullopt), "", "yellow", "Arşive kopyalanıyor: 3 iş · 2 MB"},
        {status(true, 2, 10, std::string("disk dolu")), "", "red", "Arşiv hatası: disk dolu"},
        {status(false, 4, 10, std::nullopt), "", "red", "Arşiv hedefi yok — 4 iş yerelde bekliyor"},
    };
    for (const auto& c : movers) {
        m.Status()->UpdateMover(c.status, c.launch);
        EXPECT_EQ(m.Status()->MoverLevel(), c.level) << c.text.toStdString();
        EXPECT_EQ(m.Status()->MoverText(), c.text);
    }
}

TEST_F(Workflow, NavigationRulesOfCompareAndPrintAndTheCustomerView) {
    // The second frame has no face, no total and no key points. Without a score it sorts behind
    // a.jpg, which is why it is found at index 1 below.
    s.CardFrames = {MakeFrame("a.jpg", 90, 101), Shaped(MakeFrame("b.jpg", 0, 102), [](FrameSnapshot& f) {
                        f.Face = FrameSnapshot::Analysis::NoFace;
                        f.Total.reset();
                        f.Kps.clear();
                    })};
    auto& m = Make();
    OpenCard();
    m.Compare()->Select(m.Compare()->Frames()[1]);
    m.Next();
    EXPECT_EQ(m.CurrentStep(), Step::Compare) << "a frame without a face is not accepted";
    // Selecting null clears the selection. Next must then stay in Compare, just as it does for a
    // frame that cannot be accepted.
    m.Compare()->Select(nullptr);
    m.Next();
    EXPECT_EQ(m.CurrentStep(), Step::Compare);
    EXPECT_EQ(m.Compare()->SelectedSummary(), QStringLiteral("Kare seçin"));

    m.Compare()->SetCompareMode(true);
    EXPECT_FALSE(m.Compare()->ShowBreakdown()) << "compare mode hides the breakdown outside the customer view too";
    m.Compare()->SetCompareMode(false);
    m.ToggleCustomerView();
    EXPECT_TRUE(m.CustomerView());
    EXPECT_FALSE(m.ShowChrome());
    EXPECT_FALSE(m.Compare()->ShowBreakdown());
    m.Back();
    EXPECT_FALSE(m.CustomerView()) << "Back first leaves the customer view";
    EXPECT_EQ(m.CurrentStep(), Step::Compare);

    m.Compare()->SelectIndex(0);
    m.Next();
    // Both conditions are needed: the job can exist while its processing still runs, and the
    // following Next is meant for a finished job.
    ASSERT_TRUE(Eventually([&] { return m.Job() && !m.Processing(); }));
    EXPECT_EQ(m.WindowTitle(), QStringLiteral("Velmaro — İş 100"));
    m.Next();
    ASSERT_EQ(m.CurrentStep(), Step::Print);
    QStringList steps;
    for (QObject* o : m.Steps())
        steps << static_cast<StepVM*>(o)->State();
    EXPECT_EQ(steps, (QStringList{"done", "done", "done", "cur", "todo"})) << "Arşiv never becomes current";
    m.Back();
    EXPECT_EQ(m.CurrentStep(), Step::Package) << "with every check passed Back goes to Package";
    // Two calls on purpose: one leads from Package to Compare, and the extra one must stay there
    // instead of falling through to the waiting screen.
    m.Back();
    m.Back();
    EXPECT_EQ(m.CurrentStep(), Step::Compare) << "a single person has no groups to go back to";
    EXPECT_TRUE(m.Job()) << "Back never closes the job";
}

TEST_F(Workflow, TheCardBoundaryHidesOlderFramesUntilTheyAreAskedFor) {
    s.CardFrames = {MakeFrame("IMG_0009.JPG", 80, 100), MakeFrame("IMG_0011.JPG", 81, 100),
                    MakeFrame("IMG_0012.JPG", 82, 200)};
    // The boundary is compared by time first, then by name. IMG_0009 has the same time 100 but a
    // smaller name than IMG_0010, so it is old; IMG_0011 has the same time and a larger name, so
    // it is new; IMG_0012 is later. That gives two new frames and one old one.
    s.Bound = Boundary{100, "IMG_0010.JPG", "12:00"};
    auto& m = Make();
    OpenCard();
    EXPECT_EQ(m.Compare()->Frames().size(), 2);
    EXPECT_EQ(m.Source()->NewCountText(), QStringLiteral("2 yeni kare"));
    EXPECT_EQ(m.Source()->OldCountText(), QStringLiteral("Eskileri göster (1)"));
    EXPECT_EQ(m.Source()->BoundaryText(), QStringLiteral("önceki işin son karesinden (12:00, IMG_0010.JPG) sonra"));
    EXPECT_EQ(m.Source()->SourceLabel(), QStringLiteral("Klasör (DCIM)"));
    // Only the two ends of the detail are compared, since the part between them is not fixed by
    // the test's data.
    EXPECT_TRUE(m.Source()->SourceDetail().startsWith(QStringLiteral("Açıldı ")));
    EXPECT_TRUE(m.Source()->SourceDetail().endsWith(QStringLiteral(" · JPEG")));
    EXPECT_NE(LogText().find("kart listesi 2 kare (1 eski gizli) "), std::string::npos);

    // The boundary is looked up again when a folder is opened. At time 300 it lies after all three
    // frames (100, 100 and 200), so the same listing now counts as empty and its three frames as
    // old.
    s.Bound = Boundary{300, "IMG_0001.JPG", "12:30"};
    OpenEmpty(m, QStringLiteral("/media/x/DCIM"));
    EXPECT_EQ(m.CurrentStep(), Step::Wait);
    EXPECT_EQ(m.Source()->WaitTitle(), QStringLiteral("Bu kartta yeni kare yok"));
    EXPECT_EQ(m.Source()->WaitDetail(), QStringLiteral("3 eski kare var. Göstermek için \"Eskileri göster\"."));

    // A new spy starts at zero, so the scoring of the first opening is not mistaken for the one
    // that SetShowOld starts.
    QSignalSpy scored(&m, &MainViewModel::AllScored);
    m.Source()->SetShowOld(true);
    ASSERT_TRUE(Eventually([&] { return scored.count() == 1; }));
    EXPECT_EQ(m.Compare()->Frames().size(), 3);
    // With the old frames included the count covers the whole card, so the label drops the word
    // "yeni".
    EXPECT_EQ(m.Source()->NewCountText(), QStringLiteral("3 kare"));
    QSignalSpy empty(&m, &MainViewModel::SourceEmpty);
    // Hiding the old frames again leaves nothing to show, which is reported like an empty source
    // and returns to the waiting step.
    m.Source()->SetShowOld(false);
    ASSERT_TRUE(Eventually([&] { return empty.count() == 1; }));
    EXPECT_EQ(m.CurrentStep(), Step::Wait);
}

TEST_F(Workflow, SourcesWithoutAnArchiveFramesOrOfEachFormat) {
    // The detail lists the formats in a fixed order, whatever the order of the frames: HEIC, PNG
    // and RAW frames give "RAW + PNG + HEIC". The expected endings start with the separator, so "
    // · JPEG" cannot match a line that ends in "RAW + JPEG". Without an archive there is no
    // earlier job to compare with, and the text is the one for a first job.
    const struct {
        const char* what;
        bool archive;
        std::vector<FramePtr> frames;
        QString boundary, detailEnd, waitTitle;
    } cases[] = {
        {"no archive: every frame is new",
         false,
         {MakeFrame("a.jpg", 90, 1)},
         "ilk iş: karttaki tüm kareler",
         " · JPEG",
         {}},
        {"raw and jpeg",
         true,
         {MakeFrame("a.jpg", 90, 1),
          Shaped(MakeFrame("b.cr2", 80, 2), [](FrameSnapshot& f) { f.File.Format = "RAW"; })},
         "ilk iş: karttaki tüm kareler",
         " · RAW + JPEG",
         {}},
        {"raw only",
         true,
         {Shaped(MakeFrame("b.cr2", 80, 2), [](FrameSnapshot& f) { f.File.Format = "RAW"; })},
         "ilk iş: karttaki tüm kareler",
         " · RAW",
         {}},
        {"a phone's card",
         true,
         {Shaped(MakeFrame("c.heic", 80, 2), [](FrameSnapshot& f) { f.File.Format = "HEIC"; })},
         "ilk iş: karttaki tüm kareler",
         " · HEIC",
         {}},
        {"every format",
         true,
         {Shaped(MakeFrame("c.heic", 80, 2), [](FrameSnapshot& f) { f.File.Format = "HEIC"; }),
          Shaped(MakeFrame("d.png", 70, 3), [](FrameSnapshot& f) { f.File.Format = "PNG"; }),
          Shaped(MakeFrame("b.cr2", 60, 4), [](FrameSnapshot& f) { f.File.Format = "RAW"; })},
         "ilk iş: karttaki tüm kareler",
         " · RAW + PNG + HEIC",
         {}},
        {"no frame at all", true, {}, "ilk iş: karttaki tüm kareler", {}, "Kartta fotoğraf yok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake is changed before Make and the opening, so that both see the values of the
        // current row.
        s.Archive = c.archive;
        s.CardFrames = c.frames;
        auto& m = Make();
        if (c.frames.empty()) {
            OpenEmpty(m, QStringLiteral("/media/x/DCIM"));
            EXPECT_EQ(m.Source()->WaitTitle(), c.waitTitle);
            EXPECT_EQ(m.Source()->WaitDetail(),
                      QStringLiteral("DCIM klasöründe desteklenen dosya bulunamadı (RAW, JPEG, PNG, HEIC)."));
        } else {
            OpenCard();
            EXPECT_TRUE(m.Source()->SourceDetail().endsWith(c.detailEnd)) << m.Source()->SourceDetail().toStdString();
        }
        EXPECT_EQ(m.Source()->BoundaryText(), c.boundary);
    }
}

TEST_F(Workflow, FrameCardsTheirChipsRanksAndTheGateSummary) {
    // Five reasons are more than a card shows; the chip checks below expect just the first three,
    // in this order.
    const std::vector<std::string> five = {"bakış", "gölge", "ışık", "eğim", "keskinlik"};
    // MakeFrame takes a number as score, so the 0 passed for d and e is only a filler. Clearing
    // the total is what makes a frame unscored, shown as "—" instead of "0".
    auto unscored = [](FrameSnapshot& f) {
        f.Total.reset();
        f.GateLevel.reset();
    };
    s.CardFrames = {
        Shaped(MakeFrame("a.jpg", 59, 1),
               [&](FrameSnapshot& f) {
                   f.Reasons = five;
                   f.ShownMs = 30;
                   f.ScoredMs = 300;
               }),
        Shaped(MakeFrame("b.jpg", 60, 2),
               [&](FrameSnapshot& f) {
                   f.Reasons = five;
                   f.GateLevel.reset();
                   f.ShownMs = 10;
                   f.ScoredMs = 200;
               }),
        Shaped(MakeFrame("c.jpg", 90, 3, "red", 350),
               [](FrameSnapshot& f) {
                   // This size and scale feed the thumbnail and anchor checks. The longer side is
                   // divided by a whole number until it is at most 220: 1000 / 4 = 250 is too
                   // large, 1000 / 5 = 200 fits, hence 200×100.
                   f.Display = QImage(1000, 500, QImage::Format_RGB32);
                   f.DisplayScale = 0.5;
                   // The key "gaze" has a Turkish name of its own that replaces the label given
                   // here. The key "custom" has none, so its label is used and cut to 12
                   // characters: "Arka plan dü".
                   f.Components = {{"gaze", "Gaze", 91}, {"custom", "Arka plan düzgünlüğü", 40}};
                   f.ShownMs = 20;
                   f.ScoredMs = 100;
               }),
        Shaped(MakeFrame("d.jpg", 0, 4),
               [&](FrameSnapshot& f) {
                   unscored(f);
                   f.Face = FrameSnapshot::Analysis::NoFace;
                   f.Kps.clear();
                   f.ShownMs = 40;
                   f.ScoredMs = 400;
               }),
        Shaped(MakeFrame("e.jpg", 0, 5),
               [&](FrameSnapshot& f) {
                   unscored(f);
                   f.Face = FrameSnapshot::Analysis::None;
                   f.Kps.clear();
                   f.Error = "bozuk dosya";
                   f.Display = QImage();
                   // NaN stands for a time that was not measured; the log prints it as "—" and
                   // puts the frame last.
                   f.ShownMs = NaN;
                   f.ScoredMs = NaN;
               }),
    };
    auto& m = Make();
    OpenCard();

    QStringList order;
    for (FrameVM* f : m.Compare()->Frames())
        order << f->Name() + ":" + f->ScoreText() + ":" + f->RankKey();
    // Scored frames come first by falling total, then the unscored ones, which still get the ranks
    // 4 and 5. The frames were supplied in another order, so the sort is really tested. Names
    // appear without their extension.
    EXPECT_EQ(order, (QStringList{"c:90:1", "b:60:2", "a:59:3", "d:—:4", "e:—:5"}));
    // The letters follow the rank order checked just above, not the order of CardFrames; if that
    // order changed, every check below would read the wrong frame.
    FrameVM *c = m.Compare()->Frames()[0], *b = m.Compare()->Frames()[1], *a = m.Compare()->Frames()[2],
            *d = m.Compare()->Frames()[3], *e = m.Compare()->Frames()[4];
    EXPECT_TRUE(c->IsBest());
    EXPECT_FALSE(b->IsBest());
    // The totals 59 and 60 sit on either side of the chip colour limit: the same reasons are red
    // at 59 and yellow at 60.
    EXPECT_EQ(ChipTexts(a), (QStringList{"bakış/red", "gölge/red", "ışık/red"}));
    EXPECT_EQ(ChipTexts(b), (QStringList{"bakış/yellow", "gölge/yellow", "ışık/yellow"}));
    // The chips follow the reasons, not the gate: c fails its gate in red but still gets the green
    // chip for having no reasons.
    EXPECT_EQ(ChipTexts(c), (QStringList{"sorun yok/green"}));
    EXPECT_EQ(ChipTexts(d), (QStringList{"yüz bulunamadı/grey"}));
    EXPECT_EQ(d->Status(), QStringLiteral("Yüz yok"));
    // The importer's own reason, not a size of 0×0 or a missing face.
    EXPECT_EQ(ChipTexts(e), (QStringList{"bozuk dosya/red"}));
    EXPECT_EQ(e->Status(), QStringLiteral("Okunamadı"));
    EXPECT_EQ(e->Detail(), QStringLiteral("e.jpg · okunamadı: bozuk dosya"));
    EXPECT_EQ(e->PreviewText(), QStringLiteral("Okunamadı: bozuk dosya"));
    EXPECT_EQ(d->PreviewText(), QStringLiteral("önizleme yükleniyor…"));
    // The frame's own level stays grey because it has no score, although its error chip is red.
    EXPECT_EQ(e->Level(), QStringLiteral("grey"));

    ASSERT_EQ(c->Components().size(), 2);
    EXPECT_EQ(static_cast<ComponentVM*>(c->Components()[0])->Name(), QStringLiteral("Bakış"));
    EXPECT_EQ(static_cast<ComponentVM*>(c->Components()[1])->Name(), QStringLiteral("Arka plan dü"));
    EXPECT_EQ(c->GateText(), QStringLiteral("KIRMIZI 350 px"));
    EXPECT_EQ(c->Detail(), QStringLiteral("c.jpg · 4000×3000 (JPEG) · baş 350 px"));
    EXPECT_EQ(c->Thumb().size(), QSize(200, 100)) << "a whole-factor reduction to at most 220 px";
    // The eye midpoint (15, 10) in analysed pixels times the display scale 0.5 gives (7.5, 5). The
    // eye distance in the next check is not scaled.
    EXPECT_EQ(c->Anchor(), QPointF(7.5, 5)) << "the eye midpoint in display pixels";
    EXPECT_EQ(c->IodText(), QStringLiteral("göz arası 10 px")) << "the eye distance in source pixels";

    // The total of 2 counts only frames with a gate level, a and c; b, d and e had theirs cleared.
    EXPECT_EQ(m.Compare()->GateSummary(), QStringLiteral("KIRMIZI  1 / 2"));
    EXPECT_TRUE(m.Compare()->GateRed());
    EXPECT_EQ(m.Compare()->GateDetail(), QStringLiteral("Baş 350–900 px; resmî baskı için yetersiz."));
    EXPECT_EQ(m.Compare()->CompareCaption(),
              QStringLiteral("5 kare, en iyisi solda ve seçili · tekerlek: hepsinde aynı noktaya yakınlaştır"));
    EXPECT_EQ(m.Compare()->SelectedSummary(), QStringLiteral("1. kare seçili · 90"));
    // An index past the end is ignored and keeps the selection. Indices start at zero while the
    // texts count from one, so index 1 below reads "2. kare".
    m.Compare()->SelectIndex(99);
    EXPECT_EQ(m.Compare()->Selected(), c);
    m.Compare()->SelectIndex(1);
    EXPECT_EQ(m.Compare()->Selected(), b);
    EXPECT_FALSE(c->IsSelected());
    EXPECT_EQ(m.Compare()->SelectedSummary(), QStringLiteral("2. kare seçili · 60"));
    EXPECT_EQ(m.Compare()->SelectedDetail(), b->Detail());

    // Three of five, because d was analysed without finding a face and e could not be read at all.
    EXPECT_EQ(m.Status()->ProgressText(), QStringLiteral("Ön işleme arka planda: 3/5 yüz bulundu · puanlar ") +
                                              QString::fromStdString(Fmt::Sec(10)));
    EXPECT_NE(LogText().find("TÜM KARELER PUANLI: 10 ms (kart→ "), std::string::npos);
    // The log lists the frames by the time they were shown (10, 20, 30, 40, then unmeasured), not
    // by rank, so b comes before the better c.
    EXPECT_NE(
        LogText().find(" ms); b.jpg:göster 10/puan 200 (JPEG) c.jpg:göster 20/puan 100 (JPEG) "
                       "a.jpg:göster 30/puan 300 (JPEG) d.jpg:göster 40/puan 400 (JPEG) e.jpg:göster —/puan — (JPEG)"),
        std::string::npos)
        << LogText();
}

// The groups view crops each thumbnail around the eyes: the share of the
// display where they lie, none before there is a face and a display to place it on.
TEST(FrameFaceFocus, TheEyesAsSharesOfTheDisplayOnceBothAreKnown) {
    // Builds an immutable snapshot from a face state and a display size. An empty size leaves the
    // image null, which is how a display that has not arrived yet looks to the frame.
    const auto snapshot = [](FrameSnapshot::Analysis face, QSize display) {
        auto s = std::make_shared<FrameSnapshot>();
        s->Name = "a.jpg";
        s->Face = face;
        // Analysed at 1000×500, shown at half size: eyes at (300, 100) and (400, 100).
        s->Kps = {300, 100, 400, 100, 350, 150, 320, 200, 380, 200};
        s->DisplayScale = 0.5;
        if (!display.isEmpty()) s->Display = QImage(display, QImage::Format_RGBA8888);
        return std::shared_ptr<const FrameSnapshot>(std::move(s));
    };
    using A = FrameSnapshot::Analysis;
    // The share is the eye midpoint in display pixels divided by the display size: (350, 100) ×
    // 0.5 = (175, 50), and 175 / 500 = 0.35, 50 / 250 = 0.2. The key points are set in every row,
    // so the rows without a share show that the face state and the display decide, not the points
    // alone.
    const struct {
        const char* name;
        A face;
        QSize display;
        std::optional<QPointF> share;
    } cases[] = {
        {"face on a shown photo", A::Face, {500, 250}, QPointF(0.35, 0.2)},
        {"face before the display", A::Face, {}, std::nullopt},
        {"no face", A::NoFace, {500, 250}, std::nullopt},
        {"not analysed yet", A::None, {500, 250}, std::nullopt},
    };
    for (const auto& c : cases) {
        FrameVM frame(snapshot(c.face, c.display), nullptr);
        // QPointF compares with a small tolerance, so rounding in the division does not fail the
        // check.
        EXPECT_EQ(frame.FaceFocusShare(), c.share) << c.name;
        EXPECT_EQ(frame.FaceFocus().isValid(), c.share.has_value()) << c.name;
    }

    // The display arriving after the face moves the focus even though the eyes stay where they were.
    FrameVM frame(snapshot(A::Face, {}), nullptr);
    QSignalSpy changed(&frame, &FrameVM::FaceFocusChanged);
    frame.Update(snapshot(A::Face, {500, 250}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(frame.FaceFocus().toPointF(), QPointF(0.35, 0.2));
    // This is a new snapshot object with equal content, so the frame has to compare the resulting
    // share and not the pointer.
    frame.Update(snapshot(A::Face, {500, 250}));
    EXPECT_EQ(changed.count(), 1) << "the same share again is no change";
}

// The print panel describes the job it is about to print, nothing left from
// the one before: the verdict in words and its package's sheet, or why that
// sheet cannot be laid out.
TEST(PrintPanel, ShowsTheVerdictAndTheSheetOrWhyThereIsNone) {
    FakeServices services;
    // The cell is 35 × 45 mm, which at 300 dpi is 35 / 25.4 × 300 = 413 px and 45 / 25.4 × 300 =
    // 531 px. The gap differs by paper: 2,0 mm on 10x15 and 2,5 mm on 13x18. A package without
    // items leaves two spaces after its colon where the list would be, and no cell text.
    const struct {
        PackageDef package;
        const char* worst;
        const char* level;
        const char* verdict;
        const char* paper;
        const char* layout;
        const char* cell;
    } cases[] = {
        {{"bio", "Biyometrik", "", "10x15", {{"tr-biometric", 4}}},
         "pass",
         "green",
         "Uyum yeşil",
         "10×15 cm",
         "Biyometrik: 4 × Biyometrik · boşluk 2,0 mm",
         "Hücre 35,0 × 45,0 mm · 413 × 531 px @ 300 dpi"},
        {{"vesika", "Vesikalık", "", "13x18", {{"vesika", 6}}},
         "warn",
         "yellow",
         "Uyum sarı (onaylandı)",
         "13×18 cm",
         "Vesikalık: 6 × Vesikalık · boşluk 2,5 mm",
         "Hücre 35,0 × 45,0 mm · 413 × 531 px @ 300 dpi"},
        {{"bos", "Boş", "", "10x15", {}}, "fail", "red", "Uyum kırmızı", "10×15 cm", "Boş:  · boşluk 2,0 mm", ""},
    };
    // One panel for one job after another, as the program has it.
    PrintVM print;
    for (const auto& c : cases) {
        // Plants a leftover message before each job, so the later isEmpty check proves that
        // ShowJob clears it.
        print.setMessage(QStringLiteral("önceki işin sonucu"));
        JobContext job;
        job.No = "K7M-2418-0A";
        job.Package = c.package;
        job.Copies = 3;
        job.Facts.Worst = c.worst;
        print.ShowJob(job, services);
        EXPECT_EQ(print.JobNo(), QStringLiteral("K7M-2418-0A"));
        EXPECT_EQ(print.Copies(), 3);
        EXPECT_TRUE(print.Message().isEmpty()) << c.worst;
        EXPECT_EQ(print.ComplianceLevel(), QString::fromUtf8(c.level));
        EXPECT_EQ(print.ComplianceText(), QString::fromUtf8(c.verdict));
        EXPECT_EQ(print.PaperText(), QString::fromUtf8(c.paper)) << c.worst;
        EXPECT_EQ(print.LayoutText(), QString::fromUtf8(c.layout)) << c.worst;
        EXPECT_EQ(print.CellText(), QString::fromUtf8(c.cell)) << c.worst;
    }

    JobContext job;
    // Forty cells of 35 × 45 mm need 63,000 mm², while a 10×15 cm sheet has 15,000 mm², so no
    // arrangement can fit and the layout text has to say so.
    job.Package = PackageDef{"bozuk", "Bozuk", "", "10x15", {{"tr-biometric", 40}}};
    print.ShowJob(job, services);
    EXPECT_EQ(print.LayoutText(), QStringLiteral("yerleşim sığmıyor"));
}

// After a job the card boundary may move to the newest frame of its source
// (by time, then name), and only when the job's frame is one of them.
TEST(CardBoundaryAfterAJob, IsTheNewestFrameOfTheSourceThatHeldTheJobsFrame) {
    // Path and name are stored both on the snapshot and in its File part, and have to agree,
    // whichever of the two the lookup reads.
    const auto frame = [](const char* name, int64_t ticks) {
        auto f = std::make_shared<FrameSnapshot>();
        f->Path = std::string("/kart/") + name;
        f->Name = name;
        f->File.Path = f->Path;
        f->File.Name = f->Name;
        f->File.TimeTicks = ticks;
        return FramePtr(std::move(f));
    };
    // The list is unsorted on purpose: b and c share the latest time 200, so the name decides for
    // c, and the last entry d is older. Taking the first or the last element would give a wrong
    // answer.
    const std::vector<FramePtr> card = {frame("b.jpg", 200), frame("a.jpg", 100), frame("c.jpg", 200),
                                        frame("d.jpg", 150)};
    // The job's frame is matched by its whole path: /klasor/a.jpg has the name of a card frame but
    // lies in another folder, so there is no new boundary.
    const struct {
        const char* name;
        std::vector<FramePtr> frames;
        std::string source;
        std::optional<std::string> newest;
    } cases[] = {
        {"a frame of the card", card, "/kart/a.jpg", "c.jpg"},
        {"the newest itself", card, "/kart/c.jpg", "c.jpg"},
        {"a frame of another source", card, "/klasor/a.jpg", std::nullopt},
        {"no frames", {}, "/kart/a.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<CardFrameInfo> newest = SourceVM::NewestBeside(c.frames, c.source);
        EXPECT_EQ(newest ? std::optional(newest->Name) : std::nullopt, c.newest) << c.name;
    }
}

TEST_F(Workflow, ARemovedCardLeavesItsFramesToChooseFrom) {
    auto& m = Make();
    QSignalSpy scored(&m, &MainViewModel::AllScored);
    m.OnCardInserted(QStringLiteral("sdb1"), QStringLiteral("KART"), QStringLiteral("/media/KART/DCIM"));
    ASSERT_TRUE(Eventually([&] { return scored.count() == 1; }));
    // A removal counts only for the device that the frames came from: sdc1 leaves the detail
    // alone, sdb1 changes it.
    m.OnCardRemoved(QStringLiteral("sdc1"));
    EXPECT_FALSE(m.Source()->SourceDetail().startsWith(QStringLiteral("Kart çıkarıldı")));
    m.OnCardRemoved(QStringLiteral("sdb1"));
    EXPECT_EQ(m.Source()->SourceDetail(),
              QStringLiteral("Kart çıkarıldı — kareler bellekte, seçime devam edebilirsiniz."));
    EXPECT_EQ(m.Compare()->Frames().size(), 2);
}

// The resume banner's two answers, for a processed job, a draft and a job
// whose record cannot be read.
TEST_F(Workflow, AResumedJobContinuesWhereItStopped) {
    const struct {
        const char* what;
        std::string state;
        bool fails;
        Step step;
    } cases[] = {
        {"processed with outputs", "islendi", false, Step::Print},
        {"draft", "taslak", false, Step::Package},
        {"unreadable record", "islendi", true, Step::Wait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.Startup.PendingNos = {"77"};
        s.Startup.NewestBanner = "Yarım kalan iş var: 77";
        // The fake's answer to a resume request. It refers to the current table row, which lives
        // until the test ends, and either throws or builds a job whose state and outputs decide
        // the step it continues at.
        s.ResumeFn = [&c](const std::string& no) -> JobPtr {
            if (c.fails) throw std::runtime_error("kayıt bozuk");
            auto job = std::make_shared<JobContext>();
            job->No = no;
            job->Package = PackageDef{"vesika", "Vesikalık", "", "10x15", {{"vesika", 6}}};
            job->Facts.State = c.state;
            job->Facts.HasEditBase = true;
            // Only a processed job has finished outputs. With them it goes straight to Print; the
            // draft has none and stops at Package once it has been processed.
            if (c.state == "islendi") job->Facts.OutputSpecs = {"vesika"};
            return job;
        };
        auto& m = Make();
        m.InitAsync();
        ASSERT_TRUE(Eventually([&] { return m.BannerIsResume() && !m.BannerText().isNull(); }));
        qobject_cast<Command*>(m.ResumeJobCommand())->execute();
        // The banner disappears within the command itself, before the resume has succeeded or
        // failed, so the offer cannot be taken twice.
        EXPECT_TRUE(m.BannerText().isNull());
        if (c.fails) {
            ASSERT_TRUE(Eventually([&] { return !m.ErrorText().isNull(); }));
            EXPECT_EQ(m.ErrorText(), QStringLiteral("Devam edilemedi: kayıt bozuk"));
            EXPECT_FALSE(m.Job());
            continue;
        }
        ASSERT_TRUE(Eventually([&] { return m.Job() && !m.Processing() && m.CurrentStep() == c.step; }));
        EXPECT_EQ(m.Job()->No, "77");
        // The selection has to follow the resumed job's "vesika" package, which is the second
        // entry of the list.
        EXPECT_EQ(m.Package()->SelectedPackage(), m.Package()->Packages()[1]);
        EXPECT_TRUE(m.Package()->Packages()[1]->IsSelected());
        EXPECT_EQ(m.WindowTitle(), QStringLiteral("Velmaro — İş 77"));
        if (c.step == Step::Package) {
            EXPECT_EQ(m.ProcessingText(), QStringLiteral("Zemin, WB, rötuş bitti 1,5 sn · uyum yeşil → doğrudan Bas"));
            EXPECT_EQ(s.OpenCalls.load(), 0u) << "a resumed job is processed, not opened again";
        }
    }

    // Drops the function of the last row. The pending job 77 stays in the start-up data, so the
    // next view model offers it again, this time to be discarded.
    s.ResumeFn = nullptr;
    auto& m = Make();
    m.InitAsync();
    ASSERT_TRUE(Eventually([&] { return m.BannerIsResume() && !m.BannerText().isNull(); }));
    qobject_cast<Command*>(m.DiscardResumeCommand())->execute();
    EXPECT_TRUE(m.BannerText().isNull());
    ASSERT_TRUE(Eventually([&] {
        // The list of discarded jobs is read under the fake's lock because the view model's call
        // may be recorded while this poll runs. Exact equality also shows that none of the resumes
        // above discarded the job.
        std::lock_guard l(s.M);
        return s.Discarded == std::vector<std::string>{"77"};
    }));
    m.ResumeJob();  // nothing left to resume
    // That nothing happens cannot be polled for, so the event loop runs for 20 ms to give an
    // unwanted resume the chance to show up.
    QTest::qWait(20);
    EXPECT_FALSE(m.Job());
}

// The update service reports from its own threads; the banner follows on the
// UI thread.
TEST_F(Workflow, TheUpdateBannerFollowsTheServicesReports) {
    auto& m = Make();
    m.Update()->Hook();
    // Hook has to have installed the callback before the threads below call it.
    ASSERT_TRUE(s.UpdatesChanged);
    s.Version = "3.0";
    s.Phase = 1;
    // The version and phase are written before the thread starts and the thread is joined before
    // polling, so the fake is not read and written at once. The title is then awaited through the
    // event loop of this thread.
    std::thread([&] { s.UpdatesChanged(); }).join();
    ASSERT_TRUE(Eventually([&] { return m.Update()->UpdateTitle() == QStringLiteral("Velmaro 3.0 yayımlandı"); }));
    s.Phase = 2;
    std::thread([&] { s.UpdatesChanged(); }).join();
    ASSERT_TRUE(Eventually([&] { return m.Update()->UpdateTitle().isNull(); })) << "hidden while downloading";
}

// A card inserted while a job waits in Print leaves the job alone; the next
// job opens that card.
TEST_F(Workflow, ACardInsertedDuringAJobWaitsForTheNextJob) {
    const std::filesystem::path card = dir_ / "KART2" / "DCIM";
    std::filesystem::create_directories(card);
    // Each folder has frames of its own, so finding the single frame k later proves which folder
    // the next job opened.
    s.Folders = {{"/media/x/DCIM/", s.CardFrames}, {card.string(), {MakeFrame("k.jpg", 88, 300)}}};
    auto& m = Make();
    ToProcessed();
    m.Next();
    ASSERT_EQ(m.CurrentStep(), Step::Print);
    m.OnCardInserted(QStringLiteral("sdc1"), QStringLiteral("KART2"), QString::fromStdString(card.string()));
    EXPECT_EQ(m.BannerText(), QStringLiteral("KART2 takıldı. Açık iş bitince kareleri açmak için Yeni iş deyin."));
    // The same banner serves resume offers and card notices; this flag tells them apart and must
    // be off for a card.
    EXPECT_FALSE(m.BannerIsResume());
    EXPECT_EQ(m.CurrentStep(), Step::Print);
    ASSERT_TRUE(m.Job());

    // Created only now, so the scoring of the first card is not counted and the one signal awaited
    // belongs to the new card.
    QSignalSpy scored(&m, &MainViewModel::AllScored);
    qobject_cast<Command*>(m.NewJobCommand())->execute();
    EXPECT_FALSE(m.Job());
    ASSERT_TRUE(Eventually([&] { return scored.count() == 1; }));
    EXPECT_EQ(m.Source()->SourceLabel(), QStringLiteral("KART2"));
    ASSERT_EQ(m.Compare()->Frames().size(), 1);
    EXPECT_EQ(m.Compare()->Frames()[0]->Name(), QStringLiteral("k"));
    EXPECT_EQ(m.CurrentStep(), Step::Compare);
    EXPECT_TRUE(m.BannerText().isNull());
    // The job is gone from the view model at once, but its cancellation reaches the services later
    // and is therefore polled. The pair holds the job number and the reason.
    ASSERT_TRUE(Eventually([&] { return s.CancelsSnapshot().size() == 1; }));
    EXPECT_EQ(s.CancelsSnapshot()[0], (std::pair<std::string, std::string>{"100", "yeni iş"}));
}

TEST_F(Workflow, ReviewHoldsAJobThatMayNotBePrinted) {
    // A failed verdict together with a refused print makes Next stop at Review, where a passed job
    // goes from Package straight to Print.
    s.Worst = "fail";
    s.PrintAllowed = false;
    auto& m = Make();
    ToProcessed();
    m.Next();
    ASSERT_EQ(m.CurrentStep(), Step::Review);
    QStringList steps;
    for (QObject* o : m.Steps())
        steps << static_cast<StepVM*>(o)->NText();
    // Finished steps show a tick; the current step and those after it show their number.
    EXPECT_EQ(steps, (QStringList{"✓", "✓", "3", "4", "5"}));
    m.Next();
    // Runs the event loop briefly, so that a step change arriving late would still be caught by
    // the next check.
    QTest::qWait(20);
    EXPECT_EQ(m.CurrentStep(), Step::Review) << "print not allowed: Next does nothing";
    m.Back();
    EXPECT_EQ(m.CurrentStep(), Step::Package);
}

}  // namespace
}  // namespace velmaro::app::vm::test
