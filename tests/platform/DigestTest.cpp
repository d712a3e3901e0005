// SHA-256 and SHA-512 against the published test messages, fed in one piece and
// in uneven pieces that cross the algorithms' block boundaries, and (SHA-256)
// through the one-call form.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/Digest.h"

namespace velmaro::platform {
namespace {

// Start is a pointer to the factory of one algorithm, so a single loop can run the rows of both.
struct KnownHash {
    Digest (*Start)();
    std::string_view Message;
    std::string_view Hex;
};

// These 56 bytes plus at least 9 bytes of padding and length make 65, one more than a 64-byte
// block, so finishing needs a second block.
constexpr std::string_view TwoBlocks256 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same for SHA-512: 112 bytes plus at least 17 make 129, over its 128-byte block.
constexpr std::string_view TwoBlocks512 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

const KnownHash Known[] = {
    {Digest::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {Digest::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Digest::Sha256, TwoBlocks256, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {Digest::Sha512, "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a8"
     "1a538327af927da3e"},
    {Digest::Sha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80"
     "e2a9ac94fa54ca49f"},
    {Digest::Sha512, TwoBlocks512,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd265"
     "45e96e55b874be909"},
};

TEST(DigestTest, KnownMessagesInOnePieceInUnevenPiecesAndInOneCall) {
    for (const KnownHash& known : Known) {
        Digest whole = known.Start();
        whole.Update(known.Message);
        EXPECT_EQ(whole.FinalHex(), known.Hex) << known.Message;

        Digest pieces = known.Start();
        // Pieces grow as 1, 3, 5 and so on, starting at 0, 1, 4, 9. For 56 bytes the last starts
        // at 49 and substr cuts its 15 down to the 7 left.
        for (size_t at = 0, length = 1; at < known.Message.size(); at += length, length += 2) {
            pieces.Update(known.Message.substr(at, length));
        }
        // An empty piece must leave the hash unchanged. For the empty message it is the only
        // update, as the loop above does not run.
        pieces.Update(std::string_view());
        EXPECT_EQ(pieces.FinalHex(), known.Hex) << known.Message;

        // The one-call form tried here is for SHA-256, so rows with another factory skip it.
        if (known.Start == Digest::Sha256) {
            EXPECT_EQ(Digest::Sha256Hex(known.Message), known.Hex) << known.Message;
        }
    }
}

}  // namespace
}  // namespace velmaro::platform
