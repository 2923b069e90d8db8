/*
 * Reads JPEG headers and converts JPEG files to and from 32-bit QImage pixels through turbojpeg.
 * WalkJpegSegments steps through the marker segments that come before the picture data.
 * JpegExifOrientation and JpegFrameSize each pass it a lambda that stops at the first matching
 * segment. DecodeJpeg returns false for anything it declines (big-endian hosts, turned pictures,
 * CMYK or YCCK), so the caller can fall back. EncodeJpeg compresses ARGB32 or RGB32 rows as they
 * are stored. TjHandle owns the turbojpeg handle, so every early return destroys it.
 */
#include "platform/JpegCodec.h"

#include <QSysInfo>
#include <turbojpeg.h>

#include <algorithm>

#include <memory>

namespace karto {

namespace {

// Destroys the handle on scope exit; a null handle from a failed init is skipped.
struct TjHandle {
  explicit TjHandle(tjhandle h) : handle(h) {}
  ~TjHandle() {
    if (handle) tjDestroy(handle);
  }
  tjhandle handle;
};

// For bytes 0x01 0x12, big-endian gives 0x0112 and little-endian gives 0x1201.
uint16_t Get16(const uint8_t* p, bool bigEndian) { return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
uint32_t Get32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The orientation tag of a TIFF block (an EXIF payload after "Exif\0\0").
int TiffOrientation(const uint8_t* t, size_t size) {
  if (size < 8) return 1;
  const bool big = t[0] == 'M' && t[1] == 'M';
  if (!big && !(t[0] == 'I' && t[1] == 'I')) return 1;
  // The first IFD's offset sits after the two byte-order bytes and the two-byte magic number, and
  // counts from the TIFF block's start.
  const uint32_t ifd = Get32(t + 4, big);
  if (ifd + 2 > size) return 1;
  const unsigned entries = Get16(t + ifd, big);
  for (unsigned i = 0; i < entries; ++i) {
    // Each entry takes 12 bytes: tag (2), type (2), count (4) and value (4). A short value lies in
    // the first two bytes of the value field, at offset 8.
    const size_t e = ifd + 2 + size_t(i) * 12;
    if (e + 12 > size) return 1;
    if (Get16(t + e, big) == 0x0112) {
      const int v = Get16(t + e + 8, big);
      // Values outside 1 to 8 are read as 1, the unturned default.
      return v >= 1 && v <= 8 ? v : 1;
    }
  }
  return 1;
}

// Calls visit(marker, body, length) for each marker segment before the
// picture data, until visit returns true; length counts the body's bytes.
template <class Visit>
void WalkJpegSegments(const QByteArray& bytes, Visit visit) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
  const size_t n = size_t(bytes.size());
  if (n < 4 || !IsJpeg(bytes)) return;
  size_t at = 2;
  // A segment needs its marker and two length bytes; a non-0xFF byte where a marker should be ends
  // the walk.
  while (at + 4 <= n && p[at] == 0xFF) {
    const uint8_t marker = p[at + 1];
    if (marker == 0xFF) {  // a fill byte before a marker
      ++at;
      continue;
    }
    // After start-of-scan (DA) or end-of-image (D9) come no length-prefixed segments to step over.
    if (marker == 0xDA || marker == 0xD9) break;
    // The length counts its own two bytes. For FF E1 00 10, the body is 14 bytes and the next
    // marker is 18 bytes on.
    const size_t length = size_t(p[at + 2]) << 8 | p[at + 3];
    if (length < 2 || at + 2 + length > n) break;
    if (visit(marker, p + at + 4, length - 2)) return;
    at += 2 + length;
  }
}

}  // namespace

bool IsJpeg(const QByteArray& bytes) {
  return bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8;
}

int JpegExifOrientation(const QByteArray& bytes) {
  int orientation = 1;
  WalkJpegSegments(bytes, [&](uint8_t marker, const uint8_t* body, size_t length) {
    if (marker != 0xE1 || length < 6 || !std::equal(body, body + 6, "Exif\0\0")) return false;
    orientation = TiffOrientation(body + 6, length - 6);
    return true;
  });
  return orientation;
}

QSize JpegFrameSize(const QByteArray& bytes) {
  QSize size;
  WalkJpegSegments(bytes, [&](uint8_t marker, const uint8_t* body, size_t length) {
    // The start-of-frame markers C0 to CF, but for C4 (Huffman tables),
    // C8 (reserved) and CC (arithmetic coding conditions).
    if (marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 || marker == 0xCC) return false;
    // A frame body holds precision (1 byte), height (2 bytes), then width (2 bytes).
    if (length >= 5) size = QSize(body[3] << 8 | body[4], body[1] << 8 | body[2]);
    return true;
  });
  // A height of zero in the header (defined later in the file) gives an invalid size.
  return size.width() > 0 && size.height() > 0 ? size : QSize();
}

bool DecodeJpeg(const QByteArray& bytes, QImage& out) {
  if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) return false;
  // Turned pictures are left to Qt's reader, which applies the orientation.
  if (bytes.size() < 4 || JpegExifOrientation(bytes) != 1) return false;
  TjHandle tj(tjInitDecompress());
  if (!tj.handle) return false;
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData()));
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.handle, data, static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                          &colorspace) != 0)
    return false;
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK || width <= 0 || height <= 0) return false;
  QImage img(width, height, QImage::Format_ARGB32);
  if (img.isNull()) return false;
  // BGRA in memory is ARGB32 on little-endian machines; the alpha byte comes
  // out opaque.
  const int rc = tjDecompress2(tj.handle, data, static_cast<unsigned long>(bytes.size()), img.bits(), width,
                               int(img.bytesPerLine()), height, TJPF_BGRA, 0);
  // A warning, such as for a file that ends early, still leaves a usable picture.
  if (rc != 0 && tjGetErrorCode(tj.handle) != TJERR_WARNING) return false;
  out = std::move(img);
  return true;
}

QByteArray EncodeJpeg(const QImage& image, int quality) {
  if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) return {};
  if (image.isNull() || (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)) return {};
  TjHandle tj(tjInitCompress());
  if (!tj.handle) return {};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj.handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                             TJPF_BGRX, &buffer, &size, TJSAMP_420, quality, 0);
  QByteArray jpeg;
  if (rc == 0 && buffer) jpeg = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
  // The buffer comes from turbojpeg and is released with its own free after being copied.
  tjFree(buffer);
  return jpeg;
}

}  // namespace karto
