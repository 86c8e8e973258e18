// Writing and reading the wire records. One member list per record serves both directions, so
// the server's writing and the game's reading can never drift apart.
#include "wire/records.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "wire/names.h"

namespace qf::wire {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Turns records into forms or JSON text and reads them back. Members hands a record's names and
// fields to a callback, and the form and object writers and readers differ in the callback they
// pass. A form must hold every listed field, whereas a JSON member may be absent and then leaves
// the record's field as it was. The price list, AdImpression and AdOutcome have their own code
// instead of a member list.
template <class R, class T>
constexpr bool kIs = std::is_same_v<std::remove_const_t<R>, T>;

// ---------------------------------------------------------------------------------------------
// Member lists, in the order they go out.

template <class R, class F>
void Members(R& r, F&& f) {
  // R is const when writing and mutable when reading; kIs drops the const, so both directions land
  // in the same branch.
  if constexpr (kIs<R, SignUpForm>) {
    f(field::kName, r.name);
    f(field::kEmail, r.email);
    f(field::kPassword, r.password);
    f(field::kPasswordConfirmation, r.password_confirmation);
  } else if constexpr (kIs<R, LoginForm>) {
    f(field::kEmail, r.email);
    f(field::kPassword, r.password);
  } else if constexpr (kIs<R, SaveUpload>) {
    f(field::kVer, r.ver);
    f(field::kSave, r.save);
  } else if constexpr (kIs<R, PasswordChange>) {
    f(field::kPassword, r.password);
    f(field::kNewPassword, r.new_password);
  } else if constexpr (kIs<R, AccountDeletion>) {
    f(field::kPassword, r.password);
  } else if constexpr (kIs<R, APIAccount>) {
    f(member::kId, r.id);
    f(member::kPoint, r.point);
    f(member::kName, r.name);
    f(member::kApiToken, r.api_token);
  } else if constexpr (kIs<R, APIRegister>) {
    f(member::kId, r.id);
    f(member::kName, r.name);
    f(member::kApiToken, r.api_token);
  } else if constexpr (kIs<R, APIRefresh>) {
    f(member::kVersion, r.v);
    f(member::kAdCount, r.l);
    f(member::kBalance, r.p);
    f(member::kUserName, r.n);
    f(member::kNotice, r.t);
    // prices: see WritePrices and ReadPrices
  } else if constexpr (kIs<R, APIAd>) {
    f(member::kIsValid, r.isValid);
  } else {
    // A record type without a list of its own stops the build here instead of passing for a
    // ForbiddenMessage.
    static_assert(kIs<R, ForbiddenMessage>);
    f(member::kMessage, r.message);
  }
}

// ---------------------------------------------------------------------------------------------
// Forms

template <class R>
Form WriteForm(const R& r) {
  Form form;
  Members(r, [&form](std::string_view name, const auto& value) { form.AddField(name, value); });
  return form;
}

bool ReadField(Form& form, std::string_view name, std::string& out) {
  // Moves the text out rather than copying it, which matters for a large save, and uses up the
  // field in this form.
  auto value = form.Take(name);
  if (!value) return false;
  out = std::move(*value);
  return true;
}

bool ReadField(Form& form, std::string_view name, int& out) {
  const std::string* value = form.Get(name);
  // The limit makes the cast below lossless. A missing field, "", "-1" and "2147483648" all end up
  // as no number and fail the whole form.
  const auto number = value ? ParseDecimal(*value, std::numeric_limits<int>::max()) : std::nullopt;
  if (!number) return false;
  out = static_cast<int>(*number);
  return true;
}

template <class R>
std::optional<R> ReadForm(Form& form) {
  R r;
  bool ok = true;
  // After the first failure the && skips the remaining reads. The half-filled record is then
  // dropped, so a caller gets a complete record or nothing.
  Members(r, [&](std::string_view name, auto& value) { ok = ok && ReadField(form, name, value); });
  if (!ok) return std::nullopt;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Replies

// Replacing bad bytes keeps dump() from throwing; the server's stored texts are checked UTF-8 anyway.
std::string Dump(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

template <class R>
ordered_json WriteObject(const R& r) {
  ordered_json j = ordered_json::object();
  // ordered_json keeps members in the order they were inserted, so the reply follows the order of
  // the list in Members.
  Members(r, [&j](std::string_view name, const auto& value) { j[std::string(name)] = value; });
  return j;
}

// The parsed object, or nothing for an empty body, null or anything that is not an object.
std::optional<json> ParseObject(std::string_view body) {
  // The last argument turns exceptions off: broken JSON comes back as a discarded value, which the
  // next line tests.
  json j = json::parse(body.begin(), body.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// The result tells whether the member is acceptable, not whether it was there: an absent one gives
// true and leaves out untouched. A wrong type, null included, or a number outside int gives false.
bool ReadMember(const json& j, std::string_view key, int& out) {
  auto it = j.find(std::string(key));
  if (it == j.end()) return true;
  if (!it->is_number_integer()) return false;
  // The parser stores non-negative integers as unsigned. They are compared as such because a huge
  // one read as signed would wrap: 18446744073709551615 would turn into -1 and pass the range
  // check.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(v);
    return true;
  }
  const auto v = it->get<std::int64_t>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

bool ReadMember(const json& j, std::string_view key, std::string& out) {
  auto it = j.find(std::string(key));
  if (it == j.end()) return true;
  if (it->is_null()) return true;  // an absent string
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool ReadMember(const json& j, std::string_view key, bool& out) {
  auto it = j.find(std::string(key));
  if (it == j.end()) return true;
  // Only true and false count; 0, 1 or "true" fail the record.
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

template <class R>
std::optional<R> ReadObject(const json& j) {
  R r;
  bool ok = true;
  // Members the record doesn't list are never looked at, so a reply may carry extra ones without
  // failing.
  Members(r, [&](std::string_view name, auto& value) { ok = ok && ReadMember(j, name, value); });
  if (!ok) return std::nullopt;
  return r;
}

template <class R>
std::optional<R> Decode(std::string_view body) {
  auto j = ParseObject(body);
  if (!j) return std::nullopt;
  return ReadObject<R>(*j);
}

// The shop's prices: {"1": 60, ...}, keyed by the item id in decimal.
void WritePrices(const std::map<int, int>& prices, ordered_json& j) {
  // An empty list leaves the member out, which ReadPrices reads back as an empty map.
  if (prices.empty()) return;
  ordered_json& out = j[std::string(member::kPrices)] = ordered_json::object();
  for (const auto& [id, price] : prices) out[std::to_string(id)] = price;
}

// All or nothing, so the shop never shows half a price list.
std::map<int, int> ReadPrices(const json& j) {
  auto it = j.find(std::string(member::kPrices));
  if (it == j.end() || !it->is_object()) return {};
  std::map<int, int> prices;
  for (const auto& [key, value] : it->items()) {
    // Keys run from "1" to "9999". At most four digits keep std::stoi from throwing, and refusing
    // a leading zero keeps "7" and "07" from naming the same item.
    if (key.empty() || key.size() > 4 || key.find_first_not_of("0123456789") != std::string::npos || key[0] == '0')
      return {};
    int price = -1;
    // Wraps the value in a small object so that the int reader's type and range checks serve here
    // too. A price of 12.5, null or -3 empties the whole list; 0 is accepted.
    const json one = {{"v", value}};
    if (!ReadMember(one, "v", price) || price < 0) return {};
    prices[std::stoi(key)] = price;
  }
  return prices;
}

// A member read leniently: nothing when absent or of another type.
template <class T>
std::optional<T> Loose(const json& j, std::string_view key) {
  auto it = j.find(std::string(key));
  if (it == j.end()) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) return it->get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) return it->get<bool>();
  } else {
    static_assert(std::is_same_v<T, std::int64_t>);
    if (it->is_number_integer()) return it->get<std::int64_t>();
  }
  return std::nullopt;
}

}  // namespace

Form ToForm(const SignUpForm& r) { return WriteForm(r); }
Form ToForm(const LoginForm& r) { return WriteForm(r); }
Form ToForm(const SaveUpload& r) { return WriteForm(r); }
Form ToForm(const PasswordChange& r) { return WriteForm(r); }
Form ToForm(const AccountDeletion& r) { return WriteForm(r); }
// The readers take the form by value because reading moves texts out of it. Pass it with std::move
// to spare a copy of its contents.
std::optional<SignUpForm> ReadSignUpForm(Form form) { return ReadForm<SignUpForm>(form); }
std::optional<LoginForm> ReadLoginForm(Form form) { return ReadForm<LoginForm>(form); }
std::optional<SaveUpload> ReadSaveUpload(Form form) { return ReadForm<SaveUpload>(form); }
std::optional<PasswordChange> ReadPasswordChange(Form form) { return ReadForm<PasswordChange>(form); }
std::optional<AccountDeletion> ReadAccountDeletion(Form form) { return ReadForm<AccountDeletion>(form); }

std::string BuyTarget(int item) {
  // Item 3 gives "api/qel/buy?id=3"; a decimal number needs no escaping.
  return std::string(path::kBuy) + "?" + std::string(field::kItem) + "=" + std::to_string(item);
}

std::string Encode(const APIAccount& r) { return Dump(WriteObject(r)); }
std::string Encode(const APIRegister& r) { return Dump(WriteObject(r)); }
std::string Encode(const APIAd& r) { return Dump(WriteObject(r)); }
std::string Encode(const ForbiddenMessage& r) { return Dump(WriteObject(r)); }
std::string Encode(const APIRefresh& r) {
  ordered_json j = WriteObject(r);
  // Added after the listed members, so prices come last in the reply.
  WritePrices(r.prices, j);
  return Dump(j);
}

std::optional<APIAccount> DecodeAPIAccount(std::string_view body) { return Decode<APIAccount>(body); }
std::optional<APIRegister> DecodeAPIRegister(std::string_view body) { return Decode<APIRegister>(body); }
std::optional<APIAd> DecodeAPIAd(std::string_view body) { return Decode<APIAd>(body); }
std::optional<ForbiddenMessage> DecodeForbiddenMessage(std::string_view body) { return Decode<ForbiddenMessage>(body); }
std::optional<APIRefresh> DecodeAPIRefresh(std::string_view body) {
  auto j = ParseObject(body);
  if (!j) return std::nullopt;
  auto r = ReadObject<APIRefresh>(*j);
  // A bad price list doesn't fail the reply: the other members still arrive, with prices empty.
  if (r) r->prices = ReadPrices(*j);
  return r;
}

std::string Encode(const AdImpression& r) {
  ordered_json j;
  j[std::string(member::kImpressionId)] = r.impression_id;
  // A whole number of seconds is written as one ("15", not "15.0").
  if (r.duration == std::floor(r.duration)) {
    j[std::string(member::kDuration)] = static_cast<std::int64_t>(r.duration);
  } else {
    j[std::string(member::kDuration)] = r.duration;
  }
  j[std::string(member::kTitle)] = r.title;
  j[std::string(member::kAdvertiser)] = r.advertiser;
  j[std::string(member::kPalette)] = r.palette;
  return Dump(j);
}

std::string Encode(const AdOutcome& r) {
  ordered_json j;
  j[std::string(member::kRewarded)] = r.rewarded;
  // Points go out only with a reward; DecodeAdOutcome reads their absence as 0.
  if (r.rewarded) j[std::string(member::kPoints)] = r.points;
  return Dump(j);
}

std::optional<AdImpression> DecodeAdImpression(std::string_view body) {
  auto j = ParseObject(body);
  if (!j) return std::nullopt;
  auto id = Loose<std::string>(*j, member::kImpressionId);
  auto duration = j->find(std::string(member::kDuration));
  // The id and a numeric duration are required. The members below are optional and fall back to an
  // empty text or 0, even when they have the wrong type.
  if (!id || duration == j->end() || !duration->is_number()) return std::nullopt;
  AdImpression r;
  r.impression_id = std::move(*id);
  // Takes both forms that Encode writes, 15 as well as 12.5.
  r.duration = duration->get<double>();
  r.title = Loose<std::string>(*j, member::kTitle).value_or("");
  r.advertiser = Loose<std::string>(*j, member::kAdvertiser).value_or("");
  r.palette = Loose<std::int64_t>(*j, member::kPalette).value_or(0);
  return r;
}

std::optional<AdOutcome> DecodeAdOutcome(std::string_view body) {
  auto j = ParseObject(body);
  if (!j) return std::nullopt;
  AdOutcome r;
  // A missing or non-boolean member counts as not rewarded, so any JSON object decodes to an
  // outcome; only a body that isn't an object gives nothing.
  r.rewarded = Loose<bool>(*j, member::kRewarded).value_or(false);
  r.points = Loose<std::int64_t>(*j, member::kPoints).value_or(0);
  return r;
}

}  // namespace qf::wire
