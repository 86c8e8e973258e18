// JSON mapping of SaveData, Company, Employee, World, TopCompany and ConfigData.
#include "persistence/records_json.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <vector>

#include "persistence/real_text.h"
#include "persistence/utf8.h"

namespace qf {

namespace {

// ordered_json with single-precision reals: the parser reads reals with strtof, so a stored text
// gives exactly the float it was written from (no double rounding), and members keep their order.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

// ---------------------------------------------------------------------------------------------
// Member lists, in declaration order. One list serves both directions.

template <class E, class F>
void EmployeeFields(E& e, F&& f) {
  f("name", e.name);
  f("gender", e.gender);
  f("age", e.age);
  f("status", e.status);
  f("statusText", e.statusText);
  f("section", e.section);
  f("skill", e.skill);
  f("salary", e.salary);
  f("quitRate", e.quitRate);
  f("quitting", e.quitting);
  f("enter", e.enter);
  f("holiday", e.holiday);
  f("married", e.married);
  f("borne", e.borne);
}

template <class T, class F>
void TopCompanyFields(T& t, F&& f) {
  f("name", t.name);
  f("price", t.price);
  f("play", t.play);
  f("isSelf", t.isSelf);
}

template <class W, class F>
void WorldFields(W& w, F&& f) {
  f("economy", w.economy);
  f("economyTarget", w.economyTarget);
  f("economyTurn", w.economyTurn);
}

template <class C, class F>
void CompanyFields(C& c, F&& f) {
  f("name", c.name);
  f("money", c.money);
  f("price", c.price);
  f("cent", c.cent);
  f("playMax", c.playMax);
  f("salaryMax", c.salaryMax);
  f("salaryMin", c.salaryMin);
  f("playAdd", c.playAdd);
  f("play", c.play);
  f("developer", c.developer);
  f("eCPM", c.eCPM);
  f("eCPMPercentage", c.eCPMPercentage);
  f("moneyNew", c.moneyNew);
  f("monger", c.monger);
  f("developerAdd", c.developerAdd);
  f("honor", c.honor);
  f("constCost", c.constCost);
  f("salaryCount", c.salaryCount);
  f("recruitmentFairTime", c.recruitmentFairTime);
  f("recruitmentFairRate", c.recruitmentFairRate);
  f("recruitmentFairRate2", c.recruitmentFairRate2);
  f("recruitmentRate", c.recruitmentRate);
  f("recruitmentRate2", c.recruitmentRate2);
  f("sellSkill", c.sellSkill);
  f("itSkill", c.itSkill);
  f("serviceSkill", c.serviceSkill);
  f("upgrade", c.upgrade);
  f("upgradeDay", c.upgradeDay);
  f("upgradeID", c.upgradeID);
  f("holidayReturnPlan", c.holidayReturnPlan);
  f("newStarPlan", c.newStarPlan);
  f("greenPlan", c.greenPlan);
  f("normalSeparate", c.normalSeparate);
  f("honorChangeBase", c.honorChangeBase);
  f("honorChangeFactor", c.honorChangeFactor);
  f("mongerNewFactor", c.mongerNewFactor);
  f("developerNewFactor", c.developerNewFactor);
  f("mongerLeakFactor", c.mongerLeakFactor);
  f("developerLeakFactor", c.developerLeakFactor);
}

template <class S, class F>
void SaveDataFields(S& s, F&& f) {
  f("lifetime", s.lifetime);
  f("ver", s.ver);
  f("applicant", s.applicant);
  f("employees", s.employees);
  f("companys", s.companys);
  f("company", s.company);
  f("world", s.world);
  f("ageInit", s.ageInit);
  f("age", s.age);
  f("bornDay", s.bornDay);
  f("life", s.life);
  f("deadCount", s.deadCount);
  f("day", s.day);
  f("month", s.month);
  f("year", s.year);
  f("history", s.history);
  f("medicine1", s.medicine1);
  f("recruitmentFair", s.recruitmentFair);
  f("commonLoanTurn", s.commonLoanTurn);
  f("commonLoan", s.commonLoan);
  f("heartLoanTurn", s.heartLoanTurn);
  f("heartLoan", s.heartLoan);
  f("tips", s.tips);
}

template <class C, class F>
void ConfigDataFields(C& c, F&& f) {
  f("music", c.music);
  f("sound", c.sound);
  f("language", c.language);
  f("siteURL", c.siteURL);
  f("userToken", c.userToken);
  f("username", c.username);
  f("adLimit", c.adLimit);
  f("point", c.point);
  f("userID", c.userID);
  f("notice", c.notice);
  f("tipsActive", c.tipsActive);
  f("adTip", c.adTip);
  f("lifetime", c.lifetime);
  f("uiScale", c.uiScale);
}

// Largest stored value of each enumeration; the lists all start at 0.
template <class T>
constexpr int EnumMax();
template <>
constexpr int EnumMax<Employee::Gender>() { return 1; }
template <>
constexpr int EnumMax<Employee::Status>() { return 4; }
template <>
constexpr int EnumMax<Section>() { return 3; }
template <>
constexpr int EnumMax<World::EconomyTarget>() { return 2; }

// ---------------------------------------------------------------------------------------------
// Writing: records → Json tree → text.

Json ToValue(const Employee& e);
Json ToValue(const TopCompany& t);
Json ToValue(const Company& c);
Json ToValue(const World& w);

struct ObjectWriter {
  Json& obj;
  template <class T>
  void operator()(const char* key, const T& value) {
    obj[key] = ToValueOf(value);
  }

  template <class T>
  static Json ToValueOf(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      return Json(v);
    } else if constexpr (std::is_enum_v<T>) {
      return Json(static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(v)));
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::int64_t>) {
      return Json(static_cast<std::int64_t>(v));
    } else if constexpr (std::is_same_v<T, float>) {
      return Json(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return Json(v);
    } else if constexpr (std::is_same_v<T, std::map<int, int>>) {
      Json o = Json::object();
      for (const auto& [k, val] : v) o[std::to_string(k)] = Json(static_cast<std::int64_t>(val));
      return o;
    } else if constexpr (std::is_same_v<T, OrderedMap<bool>>) {
      Json o = Json::object();
      for (const auto& [k, val] : v) o[k] = Json(val);
      return o;
    } else if constexpr (std::is_same_v<T, std::optional<OrderedMap<std::vector<int>>>>) {
      if (!v) return Json(nullptr);
      Json o = Json::object();
      for (const auto& [k, series] : *v) {
        Json a = Json::array();
        a.get_ref<Json::array_t&>().reserve(series.size());
        for (int x : series) a.push_back(Json(static_cast<std::int64_t>(x)));
        o[k] = std::move(a);
      }
      return o;
    } else if constexpr (std::is_same_v<T, std::unique_ptr<Company>> || std::is_same_v<T, std::unique_ptr<World>>) {
      return v ? ToValue(*v) : Json(nullptr);
    } else {
      // Lists of people or ranking entries. An empty slot is a fault of the caller; it is left out
      // rather than written as null, which no reader would accept.
      Json a = Json::array();
      a.get_ref<Json::array_t&>().reserve(v.size());
      for (const auto& p : v)
        if (p) a.push_back(ToValue(*p));
      return a;
    }
  }
};

Json ToValue(const Employee& e) {
  Json o = Json::object();
  EmployeeFields(e, ObjectWriter{o});
  return o;
}
Json ToValue(const TopCompany& t) {
  Json o = Json::object();
  TopCompanyFields(t, ObjectWriter{o});
  return o;
}
Json ToValue(const Company& c) {
  Json o = Json::object();
  CompanyFields(c, ObjectWriter{o});
  return o;
}
Json ToValue(const World& w) {
  Json o = Json::object();
  WorldFields(w, ObjectWriter{o});
  return o;
}

// Strings as JSON: quotes, backslashes and control characters escaped, everything else written as
// itself. Bytes that are not well-formed UTF-8 become U+FFFD so that the file always reads back.
void AppendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t len = Utf8SequenceAt(s, i);
      if (len == 0) {
        out.append("\xEF\xBF\xBD");
        ++i;
      } else {
        out.append(s.substr(i, len));
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

template <class Int>
void AppendInt(std::string& out, Int v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void NewLine(std::string& out, bool indented, int level) {
  if (!indented) return;
  out.push_back('\n');
  out.append(std::size_t(level) * 2, ' ');
}

void Dump(const Json& j, bool indented, int level, std::string& out) {
  switch (j.type()) {
    case Json::value_t::object: {
      const auto& o = j.get_ref<const Json::object_t&>();
      if (o.empty()) {
        out.append("{}");
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [k, v] : o) {
        if (!first) out.push_back(',');
        first = false;
        NewLine(out, indented, level + 1);
        AppendString(out, k);
        out.append(indented ? ": " : ":");
        Dump(v, indented, level + 1, out);
      }
      NewLine(out, indented, level);
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      const auto& a = j.get_ref<const Json::array_t&>();
      if (a.empty()) {
        out.append("[]");
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& v : a) {
        if (!first) out.push_back(',');
        first = false;
        NewLine(out, indented, level + 1);
        Dump(v, indented, level + 1, out);
      }
      NewLine(out, indented, level);
      out.push_back(']');
      return;
    }
    case Json::value_t::string: AppendString(out, j.get_ref<const std::string&>()); return;
    case Json::value_t::boolean: out.append(j.get<bool>() ? "true" : "false"); return;
    case Json::value_t::number_integer: AppendInt(out, j.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: AppendInt(out, j.get<std::uint64_t>()); return;
    case Json::value_t::number_float: AppendRealText(out, j.get<float>()); return;
    default: out.append("null"); return;
  }
}

std::string DumpText(const Json& j, JsonLayout layout) {
  std::string out;
  Dump(j, layout == JsonLayout::Indented, 0, out);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reading: text → Json tree → records, refusing anything the fields cannot hold.

// Builds the tree without exceptions and keeps the parser's reason for a malformed text. Members
// are appended as they come (no search for an earlier one of the same name), so reading stays
// linear in the size of the text; a repeated name is resolved when members are looked up.
class TreeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit TreeBuilder(Json& root) : root_(root) {}

  bool null() { return Add(Json(nullptr)) != nullptr; }
  bool boolean(bool v) { return Add(Json(v)) != nullptr; }
  bool number_integer(number_integer_t v) { return Add(Json(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) { return Add(Json(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) { return Add(Json(v)) != nullptr; }
  bool string(string_t& v) { return Add(Json(std::move(v))) != nullptr; }
  bool binary(binary_t&) { return false; }  // JSON text has no binary values
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_array() { return Close(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    error_ = ex.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 3: ..." → from "parse error".
    const auto at = error_.find("] ");
    if (error_.rfind("[json.exception", 0) == 0 && at != std::string::npos) error_.erase(0, at + 2);
    // The parser quotes the text it last read, which may be part of a secret (a plain account token
    // in an old settings file): the position alone says where the fault is.
    const auto quote = error_.find("; last read: '");
    if (quote != std::string::npos) {
      const auto expected = error_.rfind("'; expected ");
      error_.erase(quote, expected != std::string::npos && expected > quote ? expected + 1 - quote : std::string::npos);
    }
    failed_ = true;
    return false;
  }

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  // Places a value in the innermost open container (or as the root) and returns where it now lives.
  // Only the innermost container grows while it is open, so pointers to open ones stay valid.
  Json* Add(Json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& top = *open_.back();
    if (top.is_array()) {
      auto& a = top.get_ref<Json::array_t&>();
      a.push_back(std::move(v));
      return &a.back();
    }
    Json::object_t::Container& members = top.get_ref<Json::object_t&>();
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }
  bool Open(Json container) {
    open_.push_back(Add(std::move(container)));
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  std::string key_;
  std::string error_;
  bool failed_ = false;
};

// A member by name; where a name is repeated the last one counts, as a parser that overwrites would do.
const Json* FindMember(const Json& obj, std::string_view key) {
  const auto& members = obj.get_ref<const Json::object_t&>();
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

bool ParseTree(std::string_view text, Json& root, std::string& error) {
  TreeBuilder builder(root);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true);
  if (!ok || builder.failed()) {
    error = builder.failed() ? "the text is not valid JSON: " + builder.error() : "the text is not valid JSON";
    return false;
  }
  return true;
}

const char* Kind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a real number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "something else";
  }
}

// The reason of the first refusal; once set, the rest of the reading is skipped.
struct ReadState {
  std::string error;
  bool failed = false;
  void Fail(std::string reason) {
    if (failed) return;
    failed = true;
    error = std::move(reason);
  }
};

// Where a value sits, for messages: "member 'money' of company", "element 3 of member 'eCPM' of history".
struct Place {
  std::string what;
  static Place Member(std::string_view key, std::string_view record) {
    return {"member '" + std::string(key) + "' of " + std::string(record)};
  }
};

void WrongType(ReadState& st, const Place& p, const char* expected, const Json& j) {
  st.Fail(p.what + ": expected " + expected + ", got " + Kind(j));
}

// Integers of the range [lo, hi]; reals are refused (an integer member never holds a fraction).
bool ReadInteger(const Json& j, const Place& p, std::int64_t lo, std::int64_t hi, const char* range,
                 std::int64_t& out, ReadState& st) {
  if (j.is_number_unsigned()) {
    const std::uint64_t u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) {
      st.Fail(p.what + ": " + std::to_string(u) + " does not fit in " + range);
      return false;
    }
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (j.is_number_integer()) {
    const std::int64_t v = j.get<std::int64_t>();
    if (v < lo || v > hi) {
      st.Fail(p.what + ": " + std::to_string(v) + " does not fit in " + range);
      return false;
    }
    out = v;
    return true;
  }
  WrongType(st, p, "an integer", j);
  return false;
}

void ReadValue(const Json& j, const Place& p, int& out, ReadState& st) {
  std::int64_t v = 0;
  if (ReadInteger(j, p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "a 32-bit integer", v,
                  st))
    out = static_cast<int>(v);
}

void ReadValue(const Json& j, const Place& p, std::int64_t& out, ReadState& st) {
  std::int64_t v = 0;
  if (ReadInteger(j, p, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                  "a 64-bit integer", v, st))
    out = v;
}

void ReadValue(const Json& j, const Place& p, float& out, ReadState& st) {
  if (j.is_number_float()) {
    const float v = j.get<float>();
    if (!std::isfinite(v)) {
      st.Fail(p.what + ": the number is too large for a real");
      return;
    }
    out = v;
  } else if (j.is_number_integer()) {
    out = static_cast<float>(j.get<std::int64_t>());
  } else if (j.is_number_unsigned()) {
    out = static_cast<float>(j.get<std::uint64_t>());
  } else {
    WrongType(st, p, "a number", j);
  }
}

void ReadValue(const Json& j, const Place& p, bool& out, ReadState& st) {
  if (j.is_boolean())
    out = j.get<bool>();
  else
    WrongType(st, p, "true or false", j);
}

// A string member; null stands for an absent string.
void ReadValue(const Json& j, const Place& p, std::string& out, ReadState& st) {
  if (j.is_string())
    out = j.get_ref<const std::string&>();
  else if (j.is_null())
    out.clear();
  else
    WrongType(st, p, "a string", j);
}

template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
void ReadValue(const Json& j, const Place& p, E& out, ReadState& st) {
  constexpr int hi = EnumMax<E>();
  std::int64_t v = 0;
  if (j.is_number_integer() || j.is_number_unsigned()) {
    const bool inList = j.is_number_unsigned() ? j.get<std::uint64_t>() <= std::uint64_t(hi)
                                               : (j.get<std::int64_t>() >= 0 && j.get<std::int64_t>() <= hi);
    if (!inList) {
      st.Fail(p.what + ": " + j.dump() + " is not one of the values 0 to " + std::to_string(hi));
      return;
    }
    v = j.get<std::int64_t>();
    out = static_cast<E>(static_cast<int>(v));
    return;
  }
  WrongType(st, p, "an integer", j);
}

std::shared_ptr<Employee> ReadEmployee(const Json& j, const std::string& where, ReadState& st);
std::shared_ptr<TopCompany> ReadTopCompany(const Json& j, const std::string& where, ReadState& st);
std::unique_ptr<Company> ReadCompany(const Json& j, const std::string& where, ReadState& st);
std::unique_ptr<World> ReadWorld(const Json& j, const std::string& where, ReadState& st);

template <class T, class Make>
void ReadList(const Json& j, const Place& p, std::string_view key, std::vector<std::shared_ptr<T>>& out,
              ReadState& st, Make make) {
  if (j.is_null()) {
    out.clear();
    return;
  }
  if (!j.is_array()) return WrongType(st, p, "an array", j);
  std::vector<std::shared_ptr<T>> list;
  list.reserve(j.size());
  std::size_t i = 0;
  for (const auto& e : j) {
    const std::string where = std::string(key) + "[" + std::to_string(i++) + "]";
    if (!e.is_object()) {
      WrongType(st, {"element " + std::to_string(i - 1) + " of " + p.what}, "an object", e);
      return;
    }
    auto item = make(e, where, st);
    if (st.failed) return;
    list.push_back(std::move(item));
  }
  out = std::move(list);
}

// Decimal member names of the int-keyed upgrade map: an optional minus and digits, within 32 bits.
bool ParseIntKey(const std::string& k, int& out) {
  if (k.empty()) return false;
  const char* b = k.data();
  const char* e = k.data() + k.size();
  if (*b == '+') return false;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

struct MemberReader {
  const Json& obj;
  std::string record;  // "company", "employees[3]", "the game record"
  ReadState& st;

  template <class T>
  void operator()(const char* key, T& field) {
    if (st.failed) return;
    const Json* member = FindMember(obj, key);
    if (!member) return;  // missing: the constructor's value stays
    Read(*member, key, field);
  }

  template <class T>
  void Read(const Json& j, const char* key, T& field) {
    const Place p = Place::Member(key, record);
    if constexpr (std::is_same_v<T, std::vector<std::shared_ptr<Employee>>>) {
      ReadList(j, p, key, field, st, ReadEmployee);
    } else if constexpr (std::is_same_v<T, std::vector<std::shared_ptr<TopCompany>>>) {
      ReadList(j, p, key, field, st, ReadTopCompany);
    } else if constexpr (std::is_same_v<T, std::unique_ptr<Company>>) {
      if (j.is_null()) field.reset();
      else if (!j.is_object()) WrongType(st, p, "an object or null", j);
      else field = ReadCompany(j, key, st);
    } else if constexpr (std::is_same_v<T, std::unique_ptr<World>>) {
      if (j.is_null()) field.reset();
      else if (!j.is_object()) WrongType(st, p, "an object or null", j);
      else field = ReadWorld(j, key, st);
    } else if constexpr (std::is_same_v<T, std::map<int, int>>) {
      if (j.is_null()) return;
      if (!j.is_object()) return WrongType(st, p, "an object", j);
      for (const auto& [k, v] : j.get_ref<const Json::object_t&>()) {
        int id = 0;
        if (!ParseIntKey(k, id)) return st.Fail(p.what + ": '" + k + "' is not a decimal integer key");
        int level = 0;
        ReadValue(v, Place::Member(k, record + "." + key), level, st);
        if (st.failed) return;
        field[id] = level;
      }
    } else if constexpr (std::is_same_v<T, OrderedMap<bool>>) {
      if (j.is_null()) return;
      if (!j.is_object()) return WrongType(st, p, "an object", j);
      for (const auto& [k, v] : j.get_ref<const Json::object_t&>()) {
        bool b = false;
        ReadValue(v, Place::Member(k, key), b, st);
        if (st.failed) return;
        field.Set(k, b);
      }
    } else if constexpr (std::is_same_v<T, std::optional<OrderedMap<std::vector<int>>>>) {
      if (j.is_null()) {
        field.reset();
        return;
      }
      if (!j.is_object()) return WrongType(st, p, "an object or null", j);
      OrderedMap<std::vector<int>> series;
      for (const auto& [k, v] : j.get_ref<const Json::object_t&>()) {
        const Place sp = Place::Member(k, key);
        if (!v.is_array()) return WrongType(st, sp, "an array", v);
        std::vector<int> values;
        values.reserve(v.size());
        std::size_t i = 0;
        for (const auto& x : v) {
          int n = 0;
          ReadValue(x, {"element " + std::to_string(i++) + " of " + sp.what}, n, st);
          if (st.failed) return;
          values.push_back(n);
        }
        series.Set(k, std::move(values));
      }
      field = std::move(series);
    } else {
      ReadValue(j, p, field, st);
    }
  }
};

std::shared_ptr<Employee> ReadEmployee(const Json& j, const std::string& where, ReadState& st) {
  auto e = std::make_shared<Employee>();
  EmployeeFields(*e, MemberReader{j, where, st});
  return e;
}

std::shared_ptr<TopCompany> ReadTopCompany(const Json& j, const std::string& where, ReadState& st) {
  auto t = std::make_shared<TopCompany>();
  TopCompanyFields(*t, MemberReader{j, where, st});
  return t;
}

std::unique_ptr<Company> ReadCompany(const Json& j, const std::string& where, ReadState& st) {
  // The company is constructed with its stored name and money, then takes the other members.
  std::string name;
  int money = 0;
  MemberReader r{j, where, st};
  r("name", name);
  r("money", money);
  if (st.failed) return nullptr;
  auto c = std::make_unique<Company>(std::move(name), money);
  CompanyFields(*c, r);
  return c;
}

std::unique_ptr<World> ReadWorld(const Json& j, const std::string& where, ReadState& st) {
  // The stored economy is restored as it was: a fresh draw on every load would change the game.
  int economy = 0;
  MemberReader r{j, where, st};
  r("economy", economy);
  if (st.failed) return nullptr;
  auto w = std::make_unique<World>(World::Restored{}, economy);
  WorldFields(*w, r);
  return w;
}

bool ParseObject(std::string_view text, const char* record, Json& root, std::string* error) {
  std::string reason;
  if (!ParseTree(text, root, reason)) {
    if (error) *error = std::move(reason);
    return false;
  }
  if (!root.is_object()) {
    if (error) *error = std::string("the text is not the JSON object of ") + record + " (it is " + Kind(root) + ")";
    return false;
  }
  return true;
}

}  // namespace

std::string SaveDataToJson(const SaveData& save, JsonLayout layout) {
  Json o = Json::object();
  SaveDataFields(save, ObjectWriter{o});
  return DumpText(o, layout);
}

std::string ConfigDataToJson(const ConfigData& config, JsonLayout layout) {
  Json o = Json::object();
  ConfigDataFields(config, ObjectWriter{o});
  return DumpText(o, layout);
}

std::unique_ptr<SaveData> SaveDataFromJson(std::string_view json, std::string* error) {
  Json root;
  if (!ParseObject(json, "a game record", root, error)) return nullptr;
  ReadState st;
  auto save = std::make_unique<SaveData>();
  SaveDataFields(*save, MemberReader{root, "the game record", st});
  if (st.failed) {
    if (error) *error = std::move(st.error);
    return nullptr;
  }
  save->RestoreSkillFlags();
  return save;
}

std::optional<ConfigData> ConfigDataFromJson(std::string_view json, std::string* error) {
  Json root;
  if (!ParseObject(json, "a settings record", root, error)) return std::nullopt;
  ReadState st;
  ConfigData config;
  ConfigDataFields(config, MemberReader{root, "the settings record", st});
  if (st.failed) {
    if (error) *error = std::move(st.error);
    return std::nullopt;
  }
  return config;
}

}  // namespace qf
