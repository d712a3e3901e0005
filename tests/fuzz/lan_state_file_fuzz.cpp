// The LAN node's state file as found on disk. Reading throws only the system's
// own error kinds; every row it keeps has a possible week and sequence; what
// reads writes back to a file that reads as the same rows and writes the same.

#include "fuzz/FuzzTarget.h"
#include "network/StateFile.h"
#include "network/Wire.h"

namespace velmaro::fuzz {

using network::StateFile;

std::vector<Seed> Seeds() {
    return {{"rows", Bytes(R"([{"Week":"2451","Seq":1,"Epoch":0,"State":"Ayrildi",)"
                           R"("Owner":"00112233-4455-6677-8899-aabbccddeeff","StampMs":5,"LeaseMs":900005,)"
                           R"("Temporary":true,"OldSeq":-1},{"Week":"2451","Seq":2,"State":2}])")},
            {"owed", Bytes(R"([{"Week":"2451","Seq":3,"State":"Kaydedildi","OwedRenumber":"Bosaldi"}])")},
            {"null", Bytes("null")},
            {"impossible", Bytes(R"([{"Week":null,"Seq":46656}])")}};
}

void TestOne(Input input) {
    StateFile::ReadResult read;
    try {
        read = StateFile::Read(Text(input));
    } catch (const Error&) {
        return;
    }
    NoThrow([&] {
        for (const auto& row : read.Rows) {
            FUZZ_CHECK(network::Wire::IsWeek(row.Week));
            FUZZ_CHECK(row.Seq >= 0 && row.Seq <= network::JobNumberRow::MaxSeq);
        }
        const std::string written = StateFile::Write(read.Rows);
        const auto reread = StateFile::Read(written);
        FUZZ_CHECK(reread.Rows == read.Rows);
        FUZZ_CHECK(reread.Rejected == 0);
        FUZZ_CHECK(StateFile::Write(reread.Rows) == written);
    });
}

}  // namespace velmaro::fuzz
