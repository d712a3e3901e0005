/*
 * Maps each buffer policy to its settings key and its Turkish label and description. Key and Parse
 * form a round trip: a policy stored under its key comes back unchanged, and a key that names
 * neither deleting policy ends as Keep.
 */
#include "archive/BufferPolicyNames.h"

#include <cmath>

#include "archive/TextFormat.h"

namespace velmaro::archive {

std::string BufferPolicyNames::Key(BufferPolicy policy) {
    switch (policy) {
        case BufferPolicy::DeleteAfterVerify: return "kopyalaninca-sil";
        case BufferPolicy::Fifo: return "fifo";
        default: return "ikiz";
    }
}

BufferPolicy BufferPolicyNames::Parse(std::optional<std::string_view> key) {
    // An empty optional equals no literal, so a missing key falls through without a check of its
    // own.
    if (key == "kopyalaninca-sil") {
        return BufferPolicy::DeleteAfterVerify;
    }
    if (key == "fifo") {
        return BufferPolicy::Fifo;
    }
    return BufferPolicy::Keep;
}

std::string BufferPolicyNames::Label(BufferPolicy policy, std::int64_t quotaBytes) {
    switch (policy) {
        case BufferPolicy::DeleteAfterVerify: return "Kopyalanınca sil";
        case BufferPolicy::Fifo:
            // Gigabytes are decimal here, 1e9 bytes: 50,000,000,000 gives "50 GB", while
            // 53,687,091,200 (50 times 2^30) gives "54 GB".
            return "FIFO tampon — dolunca en eskiyi sil (" +
                   TextFormat::Integer(TextFormat::RoundHalfEven(static_cast<double>(quotaBytes) / 1e9)) + " GB)";
        default: return "İkiz (tam kopya)";
    }
}

std::string BufferPolicyNames::Description(BufferPolicy policy) {
    switch (policy) {
        case BufferPolicy::DeleteAfterVerify: return "Arşive kopyalanıp doğrulanan iş bu bilgisayardan silinir.";
        case BufferPolicy::Fifo: return "Yer dolunca yalnız arşivde doğrulanmış en eski işler silinir.";
        default: return "Arşivinizin tek yumurta ikizi bu bilgisayarda durur.";
    }
}

}  // namespace velmaro::archive
