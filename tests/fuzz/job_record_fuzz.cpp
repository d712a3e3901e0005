// The job record "tarif.json" as it is read from a job folder, the shared archive
// or another PC: it reads or fails with the system's own errors, and what reads is
// written to bytes that read as the same record and write as the same bytes.

#include "archive/JobTarif.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

using archive::JobTarif;

std::vector<Seed> Seeds() {
    JobTarif record;
    record.JobNo = "K7M-2418-0A";
    record.ParentJobNo = "K7M-2418-09";
    record.Created = DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 1234567, 180);
    record.Updated = record.Created;
    record.Compliance = "uygun";
    record.OldJobNos = {"K7M-2417-01"};
    record.Customer = "Ayşe Yılmaz";
    record.Phone = "+90 555 000 00 00";
    record.Package = archive::JobPackage{"p1", "Pasaport", "10x15", 2, {{"tr-passport", 4}}};
    record.Frames = {{"IMG_0001.JPG", std::string(64, 'a'), "IMG_0001.tarif.json"}};
    record.Outputs = {{"cikti.pdf", "pdf", "tr-passport", std::string(64, 'b')}};
    record.AddEvent("hazir", "çıktı alındı");
    return {{"full", Bytes(record.ToJsonBytes())}, {"default", Bytes(JobTarif().ToJsonBytes())}};
}

void TestOne(Input input) {
    const JobTarif record = JobTarif::Parse(Text(input));
    NoThrow([&] {
        const std::string written = record.ToJsonBytes();
        const JobTarif reread = JobTarif::Parse(written);
        FUZZ_CHECK(reread == record);
        FUZZ_CHECK(reread.ToJsonBytes() == written);
        FUZZ_CHECK(JobTarif::Str(json::Parse(written), "job_no") == record.JobNo);
    });
}

}  // namespace velmaro::fuzz
