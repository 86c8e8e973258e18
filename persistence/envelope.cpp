// Writing and strictly reading the one-string MS-NRBF stream around a record's JSON text.
#include "persistence/envelope.h"

#include <cstdint>
#include <cstdio>

#include "persistence/utf8.h"

namespace qf {

namespace {

// Wraps one UTF-8 text in a small binary stream and gives it back only when the structure around
// it holds. The encoder writes a 17-byte header, a string record with its object id, the length in
// 7-bit groups, the text and an end byte. The decoder walks the same layout with one position that
// only moves forward, checks that enough bytes are left before each read, and stops at the first
// mismatch with a reason. UTF-8 is checked on reading but not on writing, so the caller of the
// encoder must supply valid text.
constexpr unsigned char kSerializationHeader = 0x00;
constexpr unsigned char kBinaryObjectString = 0x06;
constexpr unsigned char kMessageEnd = 0x0B;
constexpr std::size_t kHeaderSize = 17;     // record type + root id + header id + major + minor
constexpr std::size_t kMaxLengthBytes = 5;  // 7-bit encoded Int32
constexpr std::uint32_t kMaxTextLength = 0x7FFFFFFF;

// Writes the lowest byte first whatever the machine's own order: 1 becomes 01 00 00 00 and -1
// becomes FF FF FF FF.
void PutInt32(std::string& out, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// There is no bounds check here, so the caller must know that four bytes follow `at`. The cast to
// unsigned char keeps a byte of 0x80 or more from spreading its sign into the higher bytes.
std::int32_t GetInt32(std::string_view b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= std::uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

std::string Hex(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", c);
  return buf;
}

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

}  // namespace

std::string EncodeEnvelope(std::string_view text) {
  std::string out;
  // The 5 is the string record's type byte and its four-byte object id, and the last 1 is the end
  // byte.
  out.reserve(kHeaderSize + 5 + kMaxLengthBytes + text.size() + 1);
  out.push_back(static_cast<char>(kSerializationHeader));
  PutInt32(out, 1);   // root object id
  PutInt32(out, -1);  // header id
  PutInt32(out, 1);   // major version
  PutInt32(out, 0);   // minor version
  out.push_back(static_cast<char>(kBinaryObjectString));
  PutInt32(out, 1);  // object id: the root
  // The lowest 7 bits go first, and the high bit says that another byte follows: 300 is written as
  // 0xAC 0x02. The loop runs at least once, so an empty text still gets its length byte of 0.
  std::uint64_t len = text.size();
  do {
    unsigned char b = len & 0x7F;
    len >>= 7;
    if (len != 0) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (len != 0);
  out.append(text);
  out.push_back(static_cast<char>(kMessageEnd));
  return out;
}

std::optional<std::string> DecodeEnvelope(std::string_view bytes, std::string* error) {
  auto fail = [&](std::string reason) -> std::optional<std::string> {
    Fail(error, std::move(reason));
    return std::nullopt;
  };
  if (bytes.empty()) return fail("the file is empty");
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (at(0) != kSerializationHeader)
    return fail("not a file of this game: it does not begin with a serialization header (first byte " + Hex(at(0)) +
                ")");
  if (bytes.size() < kHeaderSize) return fail("the file is truncated inside the serialization header");
  // The header id at offset 5 is passed over without a check.
  const std::int32_t rootId = GetInt32(bytes, 1);
  const std::int32_t major = GetInt32(bytes, 9);
  const std::int32_t minor = GetInt32(bytes, 13);
  if (major != 1 || minor != 0)
    return fail("unsupported serialization format version " + std::to_string(major) + "." + std::to_string(minor) +
                " (expected 1.0)");
  std::size_t pos = kHeaderSize;
  if (bytes.size() <= pos) return fail("the file is truncated after the serialization header");
  if (at(pos) != kBinaryObjectString)
    return fail("the root object is not a string (record type " + Hex(at(pos)) + " follows the header)");
  ++pos;
  // `pos` is at most bytes.size() here, so the unsigned subtraction cannot wrap.
  if (bytes.size() - pos < 4) return fail("the file is truncated inside the string record");
  const std::int32_t objectId = GetInt32(bytes, pos);
  pos += 4;
  if (objectId != rootId || objectId == 0)
    return fail("the root object is not a string (the header names object " + std::to_string(rootId) +
                ", the string is object " + std::to_string(objectId) + ")");

  std::uint32_t length = 0;
  std::size_t lengthBytes = 0;
  for (;;) {
    if (pos >= bytes.size()) return fail("the file is truncated inside the text length");
    const unsigned char b = at(pos++);
    // The fifth byte may fill only bits 28 to 30. A larger value would exceed a positive Int32 or
    // announce a sixth byte, so this test also ends the loop and keeps the shift at 28 or less.
    if (lengthBytes == kMaxLengthBytes - 1 && b > 0x07)
      return fail("the text length is not a valid 7-bit encoded length");
    length |= std::uint32_t(b & 0x7F) << (7 * lengthBytes);
    ++lengthBytes;
    if ((b & 0x80) == 0) break;
  }
  if (length > kMaxTextLength) return fail("the text length is not a valid 7-bit encoded length");
  const std::size_t left = bytes.size() - pos;
  if (length > left)
    return fail("the text length (" + std::to_string(length) + " bytes) runs past the end of the file (" +
                std::to_string(left) + " bytes left)");
  std::string_view text = bytes.substr(pos, length);
  pos += length;
  if (pos >= bytes.size()) return fail("the file is truncated: the message end record is missing");
  if (at(pos) != kMessageEnd)
    return fail("unexpected record type " + Hex(at(pos)) + " after the string (expected the message end)");
  ++pos;
  if (pos != bytes.size()) return fail(std::to_string(bytes.size() - pos) + " unexpected bytes after the message end");
  std::size_t bad = 0;
  // `bad` counts from the start of the text, not of the file.
  if (!IsValidUtf8(text, &bad))
    return fail("the text is not valid UTF-8 (at byte " + std::to_string(bad) + " of the text)");
  return std::string(text);
}

}  // namespace qf
