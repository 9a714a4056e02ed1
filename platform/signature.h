// Detached Ed25519 signatures (libsodium) for files that come over an unauthenticated
// channel: a downloaded update is opened only when "<file>.sig" beside it verifies against
// the maker's public key. Keys and signatures are raw bytes here; key files and the program's
// built-in key carry them as hexadecimal text.
#pragma once

#include <string>
#include <string_view>

namespace plat {

constexpr size_t kSignPublicKeySize = 32;
constexpr size_t kSignSecretKeySize = 64;
constexpr size_t kSignatureSize = 64;
// The name of a file's detached signature: the file's own name followed by this.
constexpr std::string_view kSignatureSuffix = ".sig";

struct TSignKeyPair {
  std::string PublicKey;  // kSignPublicKeySize bytes
  std::string SecretKey;  // kSignSecretKeySize bytes
};

TSignKeyPair MakeSignKeyPair();
// Raises plat::Exception for a secret key of the wrong size.
std::string SignDetached(std::string_view data, std::string_view secretKey);
// False for a wrong signature, or a key or signature of the wrong size.
bool VerifyDetached(std::string_view data, std::string_view signature, std::string_view publicKey);

enum class TSignatureCheck { Valid, NoSignature, BadSignature, Unreadable };
// Checks `file` against "<file>.sig" beside it.
TSignatureCheck VerifyFileSignature(const std::string& file, std::string_view publicKey);
// The log's wording of a check result ("valid", "no signature file", ...).
const char* SignatureCheckText(TSignatureCheck check);

// Hexadecimal text of raw bytes (lower case) and back; "" for text that is not hex.
std::string ToHex(std::string_view bytes);
std::string FromHex(std::string_view hex);

}  // namespace plat
