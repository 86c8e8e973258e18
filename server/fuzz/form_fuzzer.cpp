// libFuzzer target: the form and query reader, percent-coding, the UTF-8 checks and decimal numbers
// on any bytes, each held to a property that an independent computation decides.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "wire/form.h"
#include "wire/text.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  __builtin_trap();
}

using qf::wire::Form;
using qf::wire::FormError;

// A form that was read is written again field by field and reads back as the very same fields.
void FormRoundTrip(std::string_view bytes) {
  Form form;
  const FormError error = form.Parse(bytes);
  if (error == FormError::None) Check(!form.fields().empty(), "a form that was read has fields");
  if (bytes.empty()) Check(error == FormError::Empty, "an empty body is an empty form");
  if (error != FormError::None) return;
  std::set<std::string> names;
  std::string written;
  for (const auto& [name, value] : form.fields()) {
    Check(qf::wire::IsValidUtf8(name) && qf::wire::IsValidUtf8(value), "fields are UTF-8");
    Check(names.insert(name).second, "no name twice");
    const std::string* got = form.Get(name);
    Check(got != nullptr && *got == value, "a field is found by its name");
    if (!written.empty()) written += '&';
    written += qf::wire::PercentEncode(name) + "=" + qf::wire::PercentEncode(value);
  }
  Check(written == form.Encode(), "the form writes itself as its fields escaped one by one");
  Form again;
  Check(again.Parse(written) == FormError::None, "a written form reads back");
  Check(again.fields() == form.fields(), "the form is stable");
}

void PercentRoundTrip(std::string_view bytes) {
  const std::string encoded = qf::wire::PercentEncode(bytes);
  for (const bool plus : {false, true}) {
    const auto decoded = qf::wire::PercentDecode(encoded, plus);
    Check(decoded && *decoded == bytes, "percent-coding gives back any bytes");
  }
  const auto direct = qf::wire::PercentDecode(bytes, false);
  if (direct) Check(direct->size() <= bytes.size(), "decoding never lengthens");
}

// The code points of well-formed UTF-8 are counted, and a valid text stays valid when cut between
// two of them (at the first start of one from the middle on).
void Utf8(std::string_view bytes) {
  if (!qf::wire::IsValidUtf8(bytes)) return;
  std::size_t points = 0;
  std::size_t cut = bytes.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) continue;
    ++points;
    if (cut == bytes.size() && i >= bytes.size() / 2) cut = i;
  }
  Check(qf::wire::Utf8Length(bytes) == points, "code points counted");
  Check(qf::wire::IsValidUtf8(bytes.substr(0, cut)) && qf::wire::IsValidUtf8(bytes.substr(cut)),
        "valid UTF-8 cut before a code point is valid on both sides");
}

void Decimal(std::string_view bytes) {
  for (const std::int64_t max :
       {std::int64_t{0}, std::int64_t{1000}, std::int64_t{2147483647}, std::int64_t{9223372036854775807LL}}) {
    bool digits = !bytes.empty() && bytes.size() <= 19;
    __int128 expected = 0;
    for (const char c : bytes) {
      if (c < '0' || c > '9') digits = false;
      if (digits) expected = expected * 10 + (c - '0');
    }
    const auto v = qf::wire::ParseDecimal(bytes, max);
    Check(v.has_value() == (digits && expected <= max), "a number is read exactly when it is digits within the bound");
    if (v) Check(*v == expected, "the number has its value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FormRoundTrip(bytes);
  PercentRoundTrip(bytes);
  Utf8(bytes);
  Decimal(bytes);
  return 0;
}
