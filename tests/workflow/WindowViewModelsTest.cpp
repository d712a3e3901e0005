// The view-models of the archive window, the archive-root dialog, the digital
// delivery and the settings window, without any widget: over the program's
// real services, a real archive index in a temporary data folder.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/viewmodels/ArchiveRootViewModel.h"
#include "app/viewmodels/ArchiveViewModel.h"
#include "app/viewmodels/DigitalSendViewModel.h"
#include "app/viewmodels/SettingsViewModel.h"
#include "app/workflow/ArchiveAccess.h"
#include "workflow/WorkflowFixture.h"

namespace velmaro::app::testing {
namespace {

using vm::ArchiveViewModel;

// The default member initialisers run before the constructor body, so vm_ exists before the three
// jobs are filed and knows nothing of them until a test calls Search. On teardown vm_ goes first,
// and then the base destructor waits for the pool's workers while the services still live.
class ArchiveViewModelTest : public WorkflowFixture {
protected:
    ArchiveViewModelTest() {
        sule_ = MakeJob("Şule Yılmaz", "+90 (532) 123 45 67");
        ali_ = MakeJob("Ali Demir", "05551234567");
        draft_ = MakeJob("Ayşe Kaya", "", "taslak");
    }
    archive::JobArchive& Archive() { return *Services().Archive(); }

    // A filed job of the 4-photo biometric package, without pictures.
    archive::JobRow MakeJob(const std::string& customer, const std::string& phone,
                            const std::string& state = "basildi") {
        // The record takes three steps: a reserved number, a job created under it, then Update,
        // which is what carries the customer, phone and state into the archive.
        const std::string no = Archive().Reserve().ToString();
        // The 2 is the number of sheets; the card test finds it again as Copies and as "2 kâğıt"
        // in the summary.
        archive::JobPackage package{"biyo4", "4'lü Biyometrik", "10x15", 2, {{"tr-biometric", 4}}};
        auto created = Archive().CreateJob(no, package, std::nullopt);
        created.Tarif.Customer = customer;
        created.Tarif.Phone = phone;
        Archive().Update(created.Tarif, created.Folder, state, "deneme");
        // Read back from the archive, so the tests compare against the row as stored after Update.
        return *Archive().Get(no);
    }
    // Searches and waits for the rows.
    void Search(vm::ArchiveSearchInput input = {}) {
        // The spy must be connected before the search starts, or an early signal would be missed.
        // It is new for each call, so the count of 1 belongs to this search alone. A failed ASSERT
        // here leaves only this helper; the calling test still goes on.
        QSignalSpy searched(&vm_, &ArchiveViewModel::Searched);
        vm_.Search(input);
        ASSERT_TRUE(Eventually([&] { return searched.count() == 1; }, 20000));
    }
    QStringList Numbers() const {
        QStringList numbers;
        for (const auto& row : vm_.Rows())
            numbers << QString::fromStdString(row.JobNo);
        return numbers;
    }
    // Gives -1 when the job is not among the rows, which the deletion test relies on.
    int IndexOf(const archive::JobRow& row) const {
        return static_cast<int>(Numbers().indexOf(QString::fromStdString(row.JobNo)));
    }

    archive::JobRow sule_, ali_, draft_;
    ArchiveViewModel vm_{std::make_shared<workflow::ArchiveAccess>(Services())};
};

TEST_F(ArchiveViewModelTest, SearchesKeepTheSelectedJobAndSayWhatTheyFound) {
    Search();
    EXPECT_EQ(Numbers().size(), 3);
    EXPECT_TRUE(vm_.StatusText().startsWith(QStringLiteral("3 sonuç · "))) << vm_.StatusText().toStdString();
    EXPECT_TRUE(vm_.StatusText().contains(QStringLiteral(" ms · arşivde 3 iş · kök ")));
    // Row positions are looked up by job number, since the order of the rows is the view-model's
    // own.
    vm_.Select(IndexOf(ali_));
    ASSERT_TRUE(vm_.Card());
    EXPECT_EQ(vm_.Card()->Title, QStringLiteral("İş ") + QString::fromStdString(ali_.JobNo));
    Search();
    ASSERT_NE(IndexOf(ali_), 0);  // so that keeping it differs from taking the first row
    EXPECT_EQ(vm_.Selected(), IndexOf(ali_));

    // A new search keeps the job while it is found, else takes the first row, else shows no card.
    Search({QStringLiteral("demir"), {}, {}, {}});
    EXPECT_EQ(Numbers(), QStringList{QString::fromStdString(ali_.JobNo)});
    EXPECT_EQ(vm_.Selected(), 0);
    EXPECT_TRUE(vm_.StatusText().startsWith(QStringLiteral("1 sonuç \"demir\" için · ")));
    // No row is left to fall back on, so the index becomes -1 and the card gives way to its
    // placeholder text.
    Search({QStringLiteral("olmayan"), {}, {}, {}});
    EXPECT_EQ(vm_.Selected(), -1);
    EXPECT_FALSE(vm_.Card());
    EXPECT_EQ(vm_.CardText(), QStringLiteral("Bir iş seçin"));

    // The quick filter and a date range that holds no job.
    vm_.setFilter(QStringLiteral("yarim"));
    Search();
    // Of the three jobs just the draft was filed as "taslak"; the other two are "basildi".
    EXPECT_EQ(Numbers(), QStringList{QString::fromStdString(draft_.JobNo)});
    // The filter lives in the view-model and not in the search input, so it outlasts a search.
    // Left set, it would hold the last search of this test to one row instead of three.
    vm_.setFilter({});
    Search({{}, {}, QStringLiteral("01.01.2001"), QStringLiteral("31.12.2001")});
    EXPECT_TRUE(Numbers().isEmpty());
    Search({{}, {}, QStringLiteral("tarih değil"), {}});  // not a date: no bound
    EXPECT_EQ(Numbers().size(), 3);
}

TEST_F(ArchiveViewModelTest, TheCardOffersOnlyWhatTheJobAllows) {
    Search();
    vm_.Select(IndexOf(draft_));
    ASSERT_TRUE(vm_.Card());
    EXPECT_FALSE(vm_.Card()->Printable);
    EXPECT_FALSE(vm_.Card()->CanSendDigital);
    EXPECT_EQ(vm_.Card()->GateLevel, QStringLiteral("yellow"));

    vm_.Select(IndexOf(sule_));
    // A copy of the card, so the checks below don't depend on what the view-model shows later.
    const vm::JobCard card = *vm_.Card();
    EXPECT_TRUE(card.Printable);
    EXPECT_FALSE(card.CanReprintOther);  // no master copy to crop again
    EXPECT_FALSE(card.CanSendDigital);
    EXPECT_EQ(card.GateLevel, QStringLiteral("green"));
    EXPECT_EQ(card.Customer, QStringLiteral("Şule Yılmaz"));
    // The phone is reduced to its digits and masked in the middle: "+90 (532) 123 45 67" becomes
    // 905321234567, of which the first four, 9053, and the last four, 45 67, stay readable.
    EXPECT_TRUE(card.Summary.endsWith(QStringLiteral(" · 2 kâğıt · telefon 9053 ••• 45 67")))
        << card.Summary.toStdString();
    EXPECT_EQ(card.Copies, 2);
    ASSERT_FALSE(card.Printers.isEmpty());
    // The PDF choice closes the list of printers, so the list has an entry to offer even where no
    // printer is installed.
    EXPECT_EQ(card.Printers.back(), ArchiveViewModel::ToPdf);
    ASSERT_FALSE(card.Packages.isEmpty());
    EXPECT_NE(card.Packages[card.PackageIndex].second, QStringLiteral("biyo4"));  // another size than its own
    EXPECT_EQ(card.Events.size(), 2);                                             // created, then filed
}

TEST_F(ArchiveViewModelTest, AFailedReprintEndsWithItsResultLine) {
    Search();
    QSignalSpy finished(&vm_, &ArchiveViewModel::Finished);
    QSignalSpy messages(&vm_, &ArchiveViewModel::Message);
    // A package with a made-up paper name. The job has no pictures either, so the test checks just
    // the start of the failure line and not its cause.
    const PackageDef odd{"garip", "Garip", "", "yok-boyle-kagit", {{"tr-biometric", 1}}};
    vm_.Reprint(sule_, odd, true, std::nullopt, 1);
    // No event loop has run since the call, so Reprint must set this text itself before it
    // returns.
    EXPECT_EQ(vm_.StatusText(), QStringLiteral("Tekrar baskı hazırlanıyor…"));
    ASSERT_TRUE(Eventually([&] { return finished.count() == 1; }, 30000));
    EXPECT_TRUE(vm_.StatusText().startsWith(QStringLiteral("Tekrar basılamadı: "))) << vm_.StatusText().toStdString();
    EXPECT_EQ(messages.count(), 1);
    // The card shows the job once more.
    ASSERT_TRUE(vm_.Card());
    EXPECT_EQ(vm_.Card()->Row.JobNo, sule_.JobNo);
}

TEST_F(ArchiveViewModelTest, ADeletedJobLeavesTheIndexAndTheNextSearch) {
    Search();
    vm_.Select(IndexOf(ali_));
    // Both spies start after the first search, so they count just what the deletion sets off: its
    // own end and the search that follows it. The wait needs both and assumes no order between
    // them.
    QSignalSpy finished(&vm_, &ArchiveViewModel::Finished);
    QSignalSpy searched(&vm_, &ArchiveViewModel::Searched);
    vm_.DeletePerson(ali_);
    ASSERT_TRUE(Eventually([&] { return finished.count() == 1 && searched.count() == 1; }, 20000));
    EXPECT_TRUE(vm_.StatusText().startsWith(QStringLiteral("2 sonuç")));  // the search after the deletion
    EXPECT_FALSE(Archive().Get(ali_.JobNo));
    EXPECT_EQ(IndexOf(ali_), -1);
    // The selected job is gone, so the selection falls back to the first remaining row.
    EXPECT_EQ(vm_.Selected(), 0);
    // The question is built from the row passed in, so it can still be asked about a job the
    // archive no longer holds.
    EXPECT_TRUE(ArchiveViewModel::DeleteQuestion(ali_).startsWith(QStringLiteral("İş ") +
                                                                  QString::fromStdString(ali_.JobNo) +
                                                                  QStringLiteral(" (Ali Demir) hem bu bilgisayardan")));
}

// ---- archive root, digital delivery, settings --------------------------------------

TEST_F(ArchiveViewModelTest, TheArchiveRootIsSavedOnlyWhenTheFileIsWritten) {
    AppSettings settings;
    settings.ArchiveRoot = "/mnt/Arsiv";
    settings.ArchiveId = "kimlik-1";
    const AppSettings before = settings;
    // A plain file stands where a folder is needed, so "dosya/veri" cannot be created and the save
    // has to fail.
    WriteFile(dir_ / "dosya", "klasör değil");
    vm::ArchiveRootViewModel blocked(settings, dir_ / "dosya" / "veri");
    EXPECT_FALSE(blocked.Test(QStringLiteral("   ")));  // a blank root tests nothing
    EXPECT_FALSE(blocked.Save(QStringLiteral("/media/yeni"), archive::BufferPolicy::Keep, 100));
    EXPECT_EQ(blocked.ErrorText(), QStringLiteral("Ayarlar dosyası yazılamadı; arşiv ayarı değişmedi."));
    // Compares the whole settings object: a failed save must leave no field changed in memory, the
    // archive id included.
    EXPECT_EQ(settings, before);

    vm::ArchiveRootViewModel open(settings, dir_ / "veri");
    // The same settings object saves once the folder is usable; the blanks around the root are
    // trimmed.
    ASSERT_TRUE(open.Save(QStringLiteral(" /media/yeni "), archive::BufferPolicy::Keep, 100));
    EXPECT_EQ(settings.ArchiveRoot, "/media/yeni");
    EXPECT_FALSE(settings.ArchiveId);  // another root, another archive
    // Loaded afresh from the folder, which proves the file was written and not just the object in
    // memory.
    EXPECT_EQ(AppSettings::Load(dir_ / "veri").BufferPolicy, archive::BufferPolicy::Keep);
}

// CanSend is static and needs no archive, hence no fixture. Each refused case breaks one
// condition, except the empty address: consent missing, no dot in "a@b", no at sign in "a.b".
TEST(DigitalSendGate, NeedsConsentAndAnAddressWithAtAndDot) {
    const struct {
        const char* address;
        bool consent;
        bool can;
    } cases[] = {
        {"a@b.c", true, true}, {"a@b.c", false, false}, {"a@b", true, false}, {"a.b", true, false}, {"", true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(vm::DigitalSendViewModel::CanSend(QString::fromUtf8(c.address), c.consent), c.can) << c.address;
}

TEST_F(ArchiveViewModelTest, ADeliveryWithoutAMasterCopySaysSoAndRecordsNothing) {
    vm::DigitalSendViewModel delivery(std::make_shared<workflow::ArchiveAccess>(Services()), sule_);
    EXPECT_EQ(delivery.Specs(), std::vector<std::string>{"tr-biometric"});
    EXPECT_EQ(delivery.SuperText(), QStringLiteral("ana kopya"));
    QSignalSpy sent(&delivery, &vm::DigitalSendViewModel::Sent);
    delivery.Send("tr-biometric", 0, false, QStringLiteral("a@b.c"));
    ASSERT_TRUE(Eventually([&] { return sent.count() == 1; }, 20000));
    // The signal's first argument tells whether the delivery succeeded.
    EXPECT_FALSE(sent.at(0).at(0).toBool());
    EXPECT_EQ(delivery.StatusText(), QStringLiteral("Hazırlanamadı: ana kopya bulunamadı"));
    // The job was filed without pictures, so sending stops at the missing master copy and no
    // delivery may appear in the job's details.
    EXPECT_TRUE(ArchiveService::Detail(sule_).Deliveries.empty());
}

TEST_F(ArchiveViewModelTest, TheStudioKeyIsSavedOnlyAsPaddedBase64) {
    AppSettings settings;
    vm::SettingsSources sources;
    // The view-model works on this object through the pointer, so settings is declared first and
    // outlives it.
    sources.Settings = &settings;
    sources.DataFolder = dir_ / "ayar";
    std::filesystem::create_directories(*sources.DataFolder);
    vm::SettingsViewModel vm(sources);
    // Five characters cannot be padded base64, whose length is a multiple of four. The refused key
    // must leave the setting empty.
    EXPECT_FALSE(vm.SaveLanKey(QStringLiteral("gizli")));
    EXPECT_FALSE(settings.LanKey);
    // Eight characters make two full groups and need no '='; the surrounding blanks are trimmed
    // before the key is stored.
    EXPECT_TRUE(vm.SaveLanKey(QStringLiteral("  c3R1ZHlv  ")));
    EXPECT_EQ(settings.LanKey, "c3R1ZHlv");
    EXPECT_EQ(AppSettings::Load(*sources.DataFolder).LanKey, "c3R1ZHlv");
    // The setter writes the file by itself; no separate save follows before the reload.
    vm.SetAutoDownloadUpdates(true);
    EXPECT_TRUE(AppSettings::Load(*sources.DataFolder).AutoDownloadUpdates);
}

}  // namespace
}  // namespace velmaro::app::testing
