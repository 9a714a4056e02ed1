/*
 * Encodes RGB images as PNG and supplies the pixel tools for a numbered contact sheet: box
 * filling, reduction and digit drawing. EncodePng assembles the whole file in memory, passing each
 * part through Chunk, which adds its length and checksum; WritePng only saves the result.
 * DrawNumber paints through Fill and so inherits its clipping at the image's edges. The CRC table,
 * built on first use, is the only state kept between calls.
 */
#include "tools/frame_shot/png.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace shot {

namespace {

// The table holds the CRC of each byte value for the reflected polynomial, so the loop takes one
// lookup per byte. Since the value is inverted on entry and again on return, an earlier result
// passed as Crc continues the checksum over the bytes that follow.
uint32_t Crc32(const uint8_t* Data, size_t Size, uint32_t Crc = 0) {
  static const std::array<uint32_t, 256> Table = [] {
    std::array<uint32_t, 256> T{};
    for (uint32_t N = 0; N < 256; ++N) {
      uint32_t C = N;
      for (int K = 0; K < 8; ++K) C = (C & 1) != 0 ? 0xEDB88320u ^ (C >> 1) : C >> 1;
      T[N] = C;
    }
    return T;
  }();
  Crc = ~Crc;
  for (size_t I = 0; I < Size; ++I) Crc = Table[(Crc ^ Data[I]) & 0xFF] ^ (Crc >> 8);
  return ~Crc;
}

// PNG and the Adler-32 trailer want the high byte first: 0x01020304 goes out as 01 02 03 04.
void PutBE32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int S = 24; S >= 0; S -= 8) Out.push_back(static_cast<uint8_t>(V >> S));
}

void Chunk(std::vector<uint8_t>& Out, const char* Type, const std::vector<uint8_t>& Body) {
  PutBE32(Out, static_cast<uint32_t>(Body.size()));
  // Start is taken after the length, because a chunk's CRC covers its type and body but not its
  // length field.
  const size_t Start = Out.size();
  Out.insert(Out.end(), Type, Type + 4);
  Out.insert(Out.end(), Body.begin(), Body.end());
  PutBE32(Out, Crc32(Out.data() + Start, Out.size() - Start));
}

// 3x5 digits, one row per 3 bits (top row first).
constexpr std::array<std::array<uint8_t, 5>, 10> kDigits{{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
}};

}  // namespace

// X1 and Y1 are exclusive. The box is clipped to the image first, so one that is empty, reversed
// or wholly outside draws nothing.
void RgbImage::Fill(int X0, int Y0, int X1, int Y1, uint8_t R, uint8_t G, uint8_t B) {
  X0 = std::max(X0, 0);
  Y0 = std::max(Y0, 0);
  X1 = std::min(X1, Width);
  Y1 = std::min(Y1, Height);
  for (int Y = Y0; Y < Y1; ++Y)
    for (int X = X0; X < X1; ++X) {
      uint8_t* P = At(X, Y);
      P[0] = R;
      P[1] = G;
      P[2] = B;
    }
}

std::vector<uint8_t> EncodePng(const RgbImage& Image) {
  std::vector<uint8_t> Out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> Header;
  PutBE32(Header, static_cast<uint32_t>(Image.Width));
  PutBE32(Header, static_cast<uint32_t>(Image.Height));
  Header.insert(Header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(Out, "IHDR", Header);

  // The raw scan lines, each behind a "no filter" byte.
  std::vector<uint8_t> Raw;
  // Pixels must hold Width * Height * 3 bytes, since the rows are copied from it without a check.
  const size_t Line = static_cast<size_t>(Image.Width) * 3;
  Raw.reserve((Line + 1) * static_cast<size_t>(Image.Height));
  for (int Y = 0; Y < Image.Height; ++Y) {
    Raw.push_back(0);
    const uint8_t* Row = Image.Pixels.data() + Line * static_cast<size_t>(Y);
    Raw.insert(Raw.end(), Row, Row + Line);
  }
  // zlib stream of stored blocks, at most 65535 bytes each, then the Adler-32 of the data.
  std::vector<uint8_t> Z{0x78, 0x01};
  size_t At = 0;
  // The body runs at least once, so an image without pixels still gets its final block. A 200 x
  // 200 image has 601 * 200 = 120200 raw bytes and takes two blocks, 65535 and 54665, with only
  // the second marked last.
  do {
    const size_t N = std::min<size_t>(65535, Raw.size() - At);
    const bool Last = At + N == Raw.size();
    Z.push_back(Last ? 1 : 0);
    // A stored block gives its length low byte first, then the length's complement: 12352 (0x3040)
    // is written 40 30 BF CF.
    Z.push_back(static_cast<uint8_t>(N));
    Z.push_back(static_cast<uint8_t>(N >> 8));
    Z.push_back(static_cast<uint8_t>(~N));
    Z.push_back(static_cast<uint8_t>(~N >> 8));
    Z.insert(Z.end(), Raw.begin() + static_cast<std::ptrdiff_t>(At), Raw.begin() + static_cast<std::ptrdiff_t>(At + N));
    At += N;
  } while (At < Raw.size());
  uint32_t A = 1, B = 0;
  for (uint8_t V : Raw) {
    // Both sums stay below 65521, so each fits the 16 bits it gets in the trailer.
    A = (A + V) % 65521;
    B = (B + A) % 65521;
  }
  PutBE32(Z, (B << 16) | A);
  Chunk(Out, "IDAT", Z);
  Chunk(Out, "IEND", {});
  return Out;
}

bool WritePng(const RgbImage& Image, const std::string& Path) {
  const std::vector<uint8_t> Bytes = EncodePng(Image);
  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  F.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  return static_cast<bool>(F);
}

RgbImage Reduce(const RgbImage& Src, int X, int Y, int W, int H, int Factor) {
  Factor = std::max(Factor, 1);
  // Whole blocks only: with Factor 3, a width of 576 gives 192 and 577 gives 192 as well, the last
  // column being dropped.
  RgbImage Out(W / Factor, H / Factor);
  for (int OY = 0; OY < Out.Height; ++OY)
    for (int OX = 0; OX < Out.Width; ++OX) {
      uint32_t Sum[3] = {0, 0, 0};
      int Count = 0;
      for (int DY = 0; DY < Factor; ++DY)
        for (int DX = 0; DX < Factor; ++DX) {
          const int SX = X + OX * Factor + DX, SY = Y + OY * Factor + DY;
          // Pixels outside Src are left out of both sum and count, so edge blocks average just
          // what exists; a block with no pixels at all turns black.
          if (SX < 0 || SY < 0 || SX >= Src.Width || SY >= Src.Height) continue;
          const uint8_t* P = Src.At(SX, SY);
          for (int C = 0; C < 3; ++C) Sum[C] += P[C];
          ++Count;
        }
      uint8_t* Q = Out.At(OX, OY);
      for (int C = 0; C < 3; ++C) Q[C] = static_cast<uint8_t>(Count > 0 ? Sum[C] / static_cast<uint32_t>(Count) : 0);
    }
  return Out;
}

int NumberWidth(int Number, int Scale) {
  const int Digits = static_cast<int>(std::to_string(std::max(Number, 0)).size());
  // Each digit takes three columns and a blank one, without the blank after the last: 12 at scale
  // 3 is 2 * 12 - 3 = 21 pixels. Negative numbers count as 0, as in DrawNumber.
  return Digits * 4 * Scale - Scale;
}

void DrawNumber(RgbImage& Dst, int X, int Y, int Number, int Scale, uint8_t R, uint8_t G, uint8_t B) {
  const std::string Text = std::to_string(std::max(Number, 0));
  for (char Ch : Text) {
    const auto& Glyph = kDigits[static_cast<size_t>(Ch - '0')];
    // Bit 2 of a row is the left column, so 5 (101) paints the left and right cells and leaves the
    // middle as it was.
    for (int Row = 0; Row < 5; ++Row)
      for (int Col = 0; Col < 3; ++Col)
        if ((Glyph[static_cast<size_t>(Row)] >> (2 - Col) & 1) != 0)
          Dst.Fill(X + Col * Scale, Y + Row * Scale, X + (Col + 1) * Scale, Y + (Row + 1) * Scale, R, G, B);
    X += 4 * Scale;
  }
}

}  // namespace shot
