/*
 * Makes and checks detached Ed25519 signatures through libsodium, and converts raw bytes to and
 * from hexadecimal text. Each operation that calls a libsodium signing function runs EnsureSodium
 * first, so callers need no setup step. VerifyFileSignature reads a file and its signature, passes
 * both to VerifyDetached and sorts the outcome into a TSignatureCheck, which SignatureCheckText
 * puts into words.
 */
#include "platform/signature.h"

#include <sodium.h>

#include "platform/exception.h"
#include "platform/files.h"

namespace plat {

namespace {

void EnsureSodium() {
  // sodium_init is safe to call again; below zero the library cannot run at all.
  if (sodium_init() < 0) throw Exception("The signature library cannot be initialised");
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

// The header repeats these sizes so that its users need not include sodium.h; a mismatch stops the
// build here.
static_assert(kSignPublicKeySize == crypto_sign_PUBLICKEYBYTES);
static_assert(kSignSecretKeySize == crypto_sign_SECRETKEYBYTES);
static_assert(kSignatureSize == crypto_sign_BYTES);

TSignKeyPair MakeSignKeyPair() {
  EnsureSodium();
  // libsodium writes straight into these strings, so they must have their full length beforehand.
  TSignKeyPair pair{std::string(kSignPublicKeySize, '\0'), std::string(kSignSecretKeySize, '\0')};
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.PublicKey.data()),
                      reinterpret_cast<unsigned char*>(pair.SecretKey.data()));
  return pair;
}

std::string SignDetached(std::string_view data, std::string_view secretKey) {
  EnsureSodium();
  // libsodium gets only a pointer and reads a fixed 64 bytes from it, so a shorter key would be
  // read past its end.
  if (secretKey.size() != kSignSecretKeySize) throw Exception("The signing key has the wrong size");
  std::string signature(kSignatureSize, '\0');
  // The null argument is the optional output for the signature's length, which is not needed
  // because the buffer has the fixed size.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(data), data.size(),
                       Bytes(secretKey));
  return signature;
}

bool VerifyDetached(std::string_view data, std::string_view signature, std::string_view publicKey) {
  // Wrong sizes are an ordinary false, not an exception, and are rejected before libsodium reads
  // its fixed lengths through the pointers.
  if (signature.size() != kSignatureSize || publicKey.size() != kSignPublicKeySize) return false;
  EnsureSodium();
  return crypto_sign_verify_detached(Bytes(signature), Bytes(data), data.size(), Bytes(publicKey)) == 0;
}

// The signature file is looked for first, so when both files are missing the answer is
// NoSignature. An Exception from either read gives Unreadable.
TSignatureCheck VerifyFileSignature(const std::string& file, std::string_view publicKey) {
  const std::string sigFile = file + std::string(kSignatureSuffix);
  if (!FileExists(sigFile)) return TSignatureCheck::NoSignature;
  std::string data, signature;
  try {
    data = ReadFile(file);
    signature = ReadFile(sigFile);
  } catch (const Exception&) {
    return TSignatureCheck::Unreadable;
  }
  return VerifyDetached(data, signature, publicKey) ? TSignatureCheck::Valid : TSignatureCheck::BadSignature;
}

const char* SignatureCheckText(TSignatureCheck check) {
  switch (check) {
    case TSignatureCheck::Valid: return "valid signature";
    case TSignatureCheck::NoSignature: return "no signature file";
    case TSignatureCheck::BadSignature: return "the signature does not match the maker's key";
    case TSignatureCheck::Unreadable: return "the file or its signature cannot be read";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer.
  return "unknown";
}

std::string ToHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // A plain char may be negative, and shifting it would give a negative index. As unsigned, byte
    // 0xAF gives digits 10 and 15, "af".
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// An odd length or a single bad digit discards the whole result. Empty input also gives "", so a
// caller cannot tell the two apart by the result alone.
std::string FromHex(std::string_view hex) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return {};
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    // For example "4a" gives 4 * 16 + 10 = 74, the byte 0x4A.
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace plat
