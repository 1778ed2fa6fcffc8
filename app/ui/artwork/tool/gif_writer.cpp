/*
 * Turns a list of images into an endlessly looping GIF held in memory. One palette is built from
 * all the frames and written once as the global table; each frame's pixels are then replaced by
 * the index of the nearest palette colour and compressed with LZW. The compressor hands its codes
 * to a bit packer that cuts them into the length-prefixed blocks the format asks for. The first
 * frame sets the size for the whole animation.
 */
#include "gif_writer.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace qv::art {

namespace {

constexpr int kMaxColours = 256;
constexpr int kMinCodeSize = 8;  // 8-bit palette indexes
constexpr int kMaxCode = 4095;   // codes are at most 12 bits

// Low byte first, as GIF stores its words: 300 is written as 0x2C 0x01. Bits above the sixteenth
// are lost.
void PutWord(QByteArray& out, int value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Packs variable-width codes least significant bit first into 255-byte sub-blocks.
class CodeStream {
 public:
  explicit CodeStream(QByteArray& out) : out_(out) {}
  void put(int code, int width) {
    // Fewer than 8 bits wait between calls, so a 12-bit code makes at most 19 and fits the 32-bit
    // buffer. Code 256 at width 9 sends the byte 0x00 and leaves a single 1 bit waiting.
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      pushByte(static_cast<uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void finish() {
    // The last partial byte is filled up with zero bits. Nothing may be put after this, as the
    // waiting bits are not reset.
    if (count_ > 0) pushByte(static_cast<uint8_t>(bits_ & 0xFF));
    flushBlock();
    out_.append('\0');  // block terminator
  }

 private:
  void pushByte(uint8_t b) {
    block_[blockLen_++] = b;
    // The length in front of a block is one byte, so a block is written as soon as it holds 255.
    if (blockLen_ == 255) flushBlock();
  }
  void flushBlock() {
    // A block of length 0 would read as the terminator and end the image data early.
    if (blockLen_ == 0) return;
    out_.append(static_cast<char>(blockLen_));
    out_.append(reinterpret_cast<const char*>(block_.data()), blockLen_);
    blockLen_ = 0;
  }

  QByteArray& out_;
  uint32_t bits_ = 0;
  int count_ = 0;
  std::array<uint8_t, 255> block_{};
  int blockLen_ = 0;
};

// LZW: the longest sequence already in the table is sent as one code, and that sequence plus the
// next pixel becomes a new entry. The pixels 5, 5, 5 give the codes 256 (clear), 5, 258 and 257
// (end).
void EncodeIndexes(QByteArray& out, const std::vector<uint8_t>& pixels) {
  const int clearCode = 1 << kMinCodeSize;
  const int endCode = clearCode + 1;
  out.append(static_cast<char>(kMinCodeSize));
  CodeStream stream(out);
  // Single pixels stand for themselves as codes 0 to 255, so only longer sequences need an entry.
  std::unordered_map<uint32_t, int> table;  // (prefix code << 8 | next index) -> code
  int width = kMinCodeSize + 1;
  int lastCode = endCode;
  stream.put(clearCode, width);
  if (pixels.empty()) {
    stream.put(endCode, width);
    stream.finish();
    return;
  }
  int prefix = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | pixels[i];
    const auto found = table.find(key);
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    stream.put(prefix, width);
    // The first entry gets 258, after the clear and end codes. Giving out code 512 moves the width
    // from 9 to 10 bits.
    table.emplace(key, ++lastCode);
    // The decoder widens its codes once its table reaches the current width's limit.
    if (lastCode >= (1 << width)) ++width;
    // No code may need 13 bits, so the table is dropped here. The clear code still goes out at the
    // old width, before the width is reset.
    if (lastCode == kMaxCode) {
      stream.put(clearCode, width);
      table.clear();
      width = kMinCodeSize + 1;
      lastCode = endCode;
    }
    // The pixel that broke the match has not been sent yet; it starts the next sequence.
    prefix = pixels[i];
  }
  stream.put(prefix, width);
  stream.put(endCode, width);
  stream.finish();
}

// Squared distance is enough for comparing, and its maximum of 195075 fits an int.
int Distance(QRgb a, QRgb b) {
  const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

QList<QRgb> BuildPalette(const QList<QImage>& frames) {
  std::map<QRgb, int> exact;
  for (const QImage& frame : frames) {
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      // The top byte is forced to one value so that equal colours share one count.
      for (int x = 0; x < rgb.width(); ++x) ++exact[line[x] | 0xFF000000u];
    }
  }
  QList<QRgb> palette;
  if (exact.size() <= kMaxColours) {
    for (const auto& [colour, count] : exact) palette.append(colour);
    return palette;
  }
  // Too many colours: group them in 4-bit-per-channel cells, keep the busiest cells, each as the
  // mean of its colours weighted by use.
  struct Cell {
    int64_t r = 0, g = 0, b = 0, n = 0;
  };
  std::map<int, Cell> cells;
  for (const auto& [colour, count] : exact) {
    // The colour 0x12, 0x34, 0x56 falls into cell 0x135, made from the high four bits of each
    // channel.
    Cell& c =
        cells[((qRed(colour) >> 4) << 8) | ((qGreen(colour) >> 4) << 4) | (qBlue(colour) >> 4)];
    c.r += int64_t{qRed(colour)} * count;
    c.g += int64_t{qGreen(colour)} * count;
    c.b += int64_t{qBlue(colour)} * count;
    c.n += count;
  }
  std::vector<Cell> busiest;
  for (const auto& [key, cell] : cells) busiest.push_back(cell);
  std::sort(busiest.begin(), busiest.end(), [](const Cell& a, const Cell& b) { return a.n > b.n; });
  // The smaller size is taken because resizing upwards would add cells with a count of 0, and the
  // mean below divides by that count.
  busiest.resize(std::min<size_t>(busiest.size(), kMaxColours));
  for (const Cell& c : busiest) {
    palette.append(qRgb(static_cast<int>(c.r / c.n), static_cast<int>(c.g / c.n),
                        static_cast<int>(c.b / c.n)));
  }
  return palette;
}

QByteArray EncodeAnimatedGif(const QList<QImage>& frames, int delayMs) {
  QByteArray out;
  if (frames.isEmpty()) return out;
  const int w = frames.front().width();
  const int h = frames.front().height();
  // Filled up with black to 256 entries, since the header announces a table of exactly that
  // length.
  QList<QRgb> palette = BuildPalette(frames);
  while (palette.size() < kMaxColours) palette.append(qRgb(0, 0, 0));

  out.append("GIF89a");
  PutWord(out, w);
  PutWord(out, h);
  out.append(static_cast<char>(0xF7));  // global table of 256 colours, 8-bit colour resolution
  out.append('\0');                     // background colour index
  out.append('\0');                     // square pixels
  for (QRgb c : palette) {
    out.append(static_cast<char>(qRed(c)));
    out.append(static_cast<char>(qGreen(c)));
    out.append(static_cast<char>(qBlue(c)));
  }
  // Loop for ever.
  out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
  PutWord(out, 0);
  out.append('\0');

  // Shared by all frames, as the palette no longer changes: the search runs once for each distinct
  // colour.
  QHash<QRgb, uint8_t> nearest;
  // GIF counts delays in hundredths of a second: 45 ms rounds to 5 and 44 ms to 4. Anything that
  // would round to 0 becomes 1.
  const int delayCs = std::max(1, (delayMs + 5) / 10);
  for (const QImage& frame : frames) {
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // A smaller frame is filled out with black and a larger one is cut, so each image has
        // exactly w * h indexes.
        const QRgb colour =
            (x < rgb.width() && y < rgb.height() ? rgb.pixel(x, y) : 0) | 0xFF000000u;
        auto it = nearest.find(colour);
        if (it == nearest.end()) {
          int best = 0;
          for (int i = 1; i < palette.size(); ++i) {
            // On a tie the lower index stays, so the black filling at the end never replaces an
            // equal earlier entry.
            if (Distance(palette[i], colour) < Distance(palette[best], colour)) best = i;
          }
          it = nearest.insert(colour, static_cast<uint8_t>(best));
        }
        pixels.push_back(*it);
      }
    }
    // The control block with the delay applies to the image that follows it, so it has to come
    // first.
    out.append("\x21\xF9\x04", 3);
    out.append(static_cast<char>(0x04));  // keep the frame, no transparency
    PutWord(out, delayCs);
    out.append('\0');
    out.append('\0');
    out.append(static_cast<char>(0x2C));
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, w);
    PutWord(out, h);
    out.append('\0');  // no local colour table, not interlaced
    EncodeIndexes(out, pixels);
  }
  // The trailer byte closes the file and must follow the last frame.
  out.append(static_cast<char>(0x3B));
  return out;
}

}  // namespace qv::art
