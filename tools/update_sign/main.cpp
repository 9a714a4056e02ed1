// update_sign: makes the maker's key pair and signs the files the update service offers, so
// that the game opens a downloaded update only when its signature verifies.
//
//   update_sign keygen SECRET_KEY_FILE      writes a new secret key (hex, mode 0600) and
//                                           prints the public key (hex) to build into the game
//   update_sign sign SECRET_KEY_FILE FILE…  writes FILE.sig beside each file
//   update_sign verify PUBLIC_KEY FILE…     checks each FILE against FILE.sig
//
// Exit code 0 when everything worked (or verified); 1 when a file failed; 2 for a usage error.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/signature.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: update_sign keygen SECRET_KEY_FILE\n"
               "       update_sign sign SECRET_KEY_FILE FILE...\n"
               "       update_sign verify PUBLIC_KEY_HEX FILE...\n");
  return 2;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

int KeyGen(const std::string& secretFile) {
  if (plat::FileExists(secretFile)) {
    std::fprintf(stderr, "update_sign: %s exists; a key is never overwritten\n", secretFile.c_str());
    return 1;
  }
  const plat::TSignKeyPair pair = plat::MakeSignKeyPair();
  plat::WriteFile(secretFile, plat::ToHex(pair.SecretKey) + "\n");
  ::chmod(secretFile.c_str(), 0600);
  std::printf("%s\n", plat::ToHex(pair.PublicKey).c_str());
  return 0;
}

int Sign(const std::string& secretFile, const std::vector<std::string>& files) {
  const std::string secret = plat::FromHex(Trimmed(plat::ReadFile(secretFile)));
  if (secret.size() != plat::kSignSecretKeySize) {
    std::fprintf(stderr, "update_sign: %s holds no secret key\n", secretFile.c_str());
    return 1;
  }
  for (const std::string& file : files) {
    plat::WriteFileAtomic(file + std::string(plat::kSignatureSuffix),
                          plat::SignDetached(plat::ReadFile(file), secret));
    std::printf("signed %s\n", file.c_str());
  }
  return 0;
}

int Verify(const std::string& publicHex, const std::vector<std::string>& files) {
  const std::string key = plat::FromHex(publicHex);
  if (key.size() != plat::kSignPublicKeySize) {
    std::fprintf(stderr, "update_sign: not a public key: %s\n", publicHex.c_str());
    return 2;
  }
  int failed = 0;
  for (const std::string& file : files) {
    const plat::TSignatureCheck check = plat::VerifyFileSignature(file, key);
    std::printf("%s: %s\n", file.c_str(), plat::SignatureCheckText(check));
    failed += check != plat::TSignatureCheck::Valid;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "keygen") return KeyGen(args[1]);
    if (args.size() >= 3 && args[0] == "sign") return Sign(args[1], {args.begin() + 2, args.end()});
    if (args.size() >= 3 && args[0] == "verify") return Verify(args[1], {args.begin() + 2, args.end()});
  } catch (const plat::Exception& e) {
    std::fprintf(stderr, "update_sign: %s\n", e.Message().c_str());
    return 1;
  }
  return Usage();
}
