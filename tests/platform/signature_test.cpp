// Detached signatures of update files: only the maker's key over the very bytes verifies.
#include "platform/signature.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/support/temp_dir.h"

namespace {

TEST(Signature, OnlyTheSignersKeyOverTheSameBytesVerifies) {
  const plat::TSignKeyPair maker = plat::MakeSignKeyPair();
  const plat::TSignKeyPair other = plat::MakeSignKeyPair();
  const std::string data = "update payload \x01\x02";
  const std::string sig = plat::SignDetached(data, maker.SecretKey);
  ASSERT_EQ(sig.size(), plat::kSignatureSize);
  EXPECT_TRUE(plat::VerifyDetached(data, sig, maker.PublicKey));
  EXPECT_FALSE(plat::VerifyDetached(data + "x", sig, maker.PublicKey)) << "a changed file";
  EXPECT_FALSE(plat::VerifyDetached(data, sig, other.PublicKey)) << "another key";
  // This signature is valid for its own key, so only the mismatch with the maker's public key can
  // reject it.
  EXPECT_FALSE(plat::VerifyDetached(data, plat::SignDetached(data, other.SecretKey), maker.PublicKey));
  // A signature or public key of the wrong length is an ordinary false when verifying, whereas
  // signing with a malformed secret key raises.
  EXPECT_FALSE(plat::VerifyDetached(data, sig.substr(1), maker.PublicKey)) << "a cut signature";
  EXPECT_FALSE(plat::VerifyDetached(data, sig, maker.PublicKey.substr(1))) << "a cut key";
  EXPECT_THROW(plat::SignDetached(data, "short"), plat::Exception);
}

TEST(Signature, FileCheckNamesWhatIsWrong) {
  zvtest::TempDir dir;
  const plat::TSignKeyPair maker = plat::MakeSignKeyPair();
  const std::string file = dir / "Setup.run";
  plat::WriteFile(file, "installer");
  // The states are walked in order on one file: no .sig beside it, a matching one, then changed
  // content under the old signature.
  EXPECT_EQ(plat::VerifyFileSignature(file, maker.PublicKey), plat::TSignatureCheck::NoSignature);
  plat::WriteFile(file + ".sig", plat::SignDetached("installer", maker.SecretKey));
  EXPECT_EQ(plat::VerifyFileSignature(file, maker.PublicKey), plat::TSignatureCheck::Valid);
  plat::WriteFile(file, "installer, swapped on the way");
  EXPECT_EQ(plat::VerifyFileSignature(file, maker.PublicKey), plat::TSignatureCheck::BadSignature);
  plat::WriteFile(file + ".sig", "");
  // An empty .sig still exists, so it counts as a bad signature and not as a missing one.
  EXPECT_EQ(plat::VerifyFileSignature(file, maker.PublicKey), plat::TSignatureCheck::BadSignature);
  EXPECT_STREQ(plat::SignatureCheckText(plat::TSignatureCheck::NoSignature), "no signature file");
}

TEST(Signature, HexRoundTripsAndRefusesWhatIsNotHex) {
  // The explicit length is needed because the first byte is zero; without it the string would be
  // empty.
  const std::string raw("\x00\x7f\x80\xff", 4);
  EXPECT_EQ(plat::ToHex(raw), "007f80ff");
  EXPECT_EQ(plat::FromHex("007F80ff"), raw);
  // An odd length, a bad digit or a space rejects the whole input, so no partly decoded bytes come
  // back.
  for (const char* bad : {"0", "0g", "zz", "12 3"}) EXPECT_EQ(plat::FromHex(bad), "") << bad;
}

}  // namespace
