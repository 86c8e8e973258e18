// JSON mapping of SaveData, Company, Employee, World, TopCompany and ConfigData.
#include "persistence/records_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <vector>

#include "persistence/real_text.h"
#include "persistence/save_versions.h"
#include "persistence/utf8.h"

namespace qf {

namespace {

// ordered_json with single-precision reals: the parser reads reals with strtof, so a stored text
// gives exactly the float it was written from (no double rounding), and members keep their order.
using Json =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

// ---------------------------------------------------------------------------------------------
// Member lists, in declaration order. One list serves both directions.

// An int member that the game only ever holds within [lo, hi]; a value read outside is saturated,
// so that no day step counting it up or down can overflow. The bounds hold the constructor's value
// and everything a game can reach, with room to spare.
template <class Int>
struct Bounded {
  Int& value;
  std::int64_t lo;
  std::int64_t hi;
};
template <class Int>
Bounded<Int> Within(Int& value, std::int64_t lo, std::int64_t hi) {
  return {value, lo, hi};
}
// A member added after files were already written, left out while it holds its default: the text
// of a game that never sets it stays exactly what older builds wrote.
template <class T>
struct Optional {
  T& value;
};
template <class T>
Optional<T> WhenSet(T& value) {
  return {value};
}
template <class T>
bool IsSet(const T& value) {
  if constexpr (std::is_same_v<std::remove_cv_t<T>, std::string>) return !value.empty();
  else return value != T{};
}
constexpr std::int64_t kYears = 1'000'000;     // ages, life spans, years, lives, upgrade levels
constexpr std::int64_t kDays = 1'000'000'000;  // countdowns that may run on below zero

template <class E, class F>
void EmployeeFields(E& e, F&& f) {
  f("name", e.name);
  f("gender", e.gender);
  f("age", Within(e.age, 0, kYears));
  f("status", e.status);
  f("statusText", e.statusText);
  f("section", e.section);
  f("skill", e.skill);
  f("salary", e.salary);
  f("quitRate", e.quitRate);
  f("quitting", Within(e.quitting, -kDays, kDays));
  f("enter", e.enter);
  f("holiday", Within(e.holiday, -kDays, kDays));
  f("married", e.married);
  f("borne", e.borne);
  // Whether `skill` is in the section's total; files written before it was kept lack it.
  f("skillAdd", e.skillAdd);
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
  f("economyTurn", Within(w.economyTurn, -kDays, kDays));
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
  f("ledger", c.ledger);
}

template <class L, class F>
void LedgerFields(L& l, F&& f) {
  f("months", l.months);
  f("dayOpenings", l.dayOpenings);
  f("heartLoanLent", l.heartLoanLent);
  f("commonLoanLent", l.commonLoanLent);
}

template <class M, class F>
void MonthStatementFields(M& m, F&& f) {
  f("year", Within(m.year, 0, kYears));
  f("month", Within(m.month, 0, 12));
  f("fromDay", Within(m.fromDay, 1, 30));
  f("opening", m.opening);
  f("closing", m.closing);
  f("lines", m.lines);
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
  f("ageInit", Within(s.ageInit, 0, kYears));
  f("age", Within(s.age, 0, kYears));
  f("bornDay", Within(s.bornDay, 0, 360));
  f("life", Within(s.life, 0, kYears));
  f("deadCount", Within(s.deadCount, 0, kYears));
  f("day", Within(s.day, 0, 30));
  f("month", Within(s.month, 0, 12));
  f("year", Within(s.year, 0, kYears));
  f("history", s.history);
  f("medicine1", s.medicine1);
  f("recruitmentFair", s.recruitmentFair);
  f("commonLoanTurn", Within(s.commonLoanTurn, -kDays, kDays));
  f("commonLoan", s.commonLoan);
  f("heartLoanTurn", Within(s.heartLoanTurn, -kDays, kDays));
  f("heartLoan", s.heartLoan);
  f("tips", s.tips);
  f("news", s.news);
  f("longHistory", s.longHistory);
  f("story", WhenSet(s.story));
  f("paused", WhenSet(s.paused));
}

// ---------------------------------------------------------------------------------------------
// Versions of the game record. A file of an older version than kGameVersion is brought up to it by
// these steps, oldest first, before its members are read. A change that older files cannot simply
// be read into (a member renamed, a value kept in other units) is made here: a step for the version
// before the change, turning that version's document into the new form, and kGameVersion moves on.
// A member that is only added needs no step (a missing member keeps its constructor's value).

// The record as builds of that version wrote it is read as it is.
void SameRecord(Json& /*record*/) {}

constexpr LoadingStep<Json> kSaveSteps[] = {
    // Written before the record carried its version: the members it has mean what they mean now.
    {kUnversionedSave, SameRecord},
};

template <class N, class F>
void NewsLineFields(N& n, F&& f) {
  f("year", n.year);
  f("month", n.month);
  f("day", n.day);
  f("key", n.key);
  f("args", n.args);
}

template <class P, class F>
void PastLifeFields(P& p, F&& f) {
  f("company", p.company);
  f("ending", p.ending);
  f("years", p.years);
  f("valuation", p.valuation);
  f("endedAt", p.endedAt);
  f("story", WhenSet(p.story));
  f("year", WhenSet(p.year));
  f("month", WhenSet(p.month));
  f("day", WhenSet(p.day));
}

template <class C, class F>
void ConfigDataFields(C& c, F&& f) {
  f("music", c.music);
  f("sound", c.sound);
  f("language", c.language);
  f("siteURL", c.siteURL);
  f("userToken", c.userToken);
  f("username", c.username);
  f("email", c.email);
  f("adLimit", c.adLimit);
  f("point", c.point);
  f("userID", c.userID);
  f("notice", c.notice);
  f("tipsActive", c.tipsActive);
  f("adTip", c.adTip);
  f("lifetime", c.lifetime);
  f("speed", c.speed);
  f("eventPopUp", c.eventPopUp);
  f("uiScale", c.uiScale);
  f("windowX", WhenSet(c.windowX));
  f("windowY", WhenSet(c.windowY));
  f("windowWidth", WhenSet(c.windowWidth));
  f("windowHeight", WhenSet(c.windowHeight));
  f("windowMaximized", WhenSet(c.windowMaximized));
}

// Largest stored value of each enumeration; the lists all start at 0.
template <class T>
constexpr int EnumMax();
template <>
constexpr int EnumMax<Employee::Gender>() {
  return 1;
}
template <>
constexpr int EnumMax<Employee::Status>() {
  return 4;
}
template <>
constexpr int EnumMax<Section>() {
  return 3;
}
template <>
constexpr int EnumMax<World::EconomyTarget>() {
  return 2;
}

// ---------------------------------------------------------------------------------------------
// Writing: records → text, straight from the member lists (no tree in between). Members and
// elements one per line at two spaces a level when indented; "{}" and "[]" when empty.

// Strings as JSON: quotes, backslashes and control characters escaped, everything else written as
// itself. Bytes that are not well-formed UTF-8 become U+FFFD so that the file always reads back.
void AppendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    // Runs of plain printable ASCII go in as one piece.
    std::size_t plain = i;
    while (plain < s.size()) {
      const auto p = static_cast<unsigned char>(s[plain]);
      if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\') break;
      ++plain;
    }
    if (plain != i) {
      out.append(s.data() + i, plain - i);
      i = plain;
      continue;
    }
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

template <class T>
inline constexpr bool IsOptional = false;
template <class T>
inline constexpr bool IsOptional<Optional<T>> = true;

class TextWriter {
 public:
  TextWriter(std::string& out, bool indented) : out_(out), indented_(indented) {}

  template <class Fields>
  void Object(int level, Fields&& fields) {
    out_.push_back('{');
    bool first = true;
    fields([&](std::string_view key, const auto& value) {
      if constexpr (IsOptional<std::decay_t<decltype(value)>>) {
        if (!IsSet(value.value)) return;
        Next(first, level);
        AppendString(out_, key);
        out_.append(indented_ ? ": " : ":");
        Value(value.value, level + 1);
      } else {
        Next(first, level);
        AppendString(out_, key);
        out_.append(indented_ ? ": " : ":");
        Value(value, level + 1);
      }
    });
    Close(first, level, '}');
  }

  template <class Int>
  void Value(const Bounded<Int>& b, int level) {
    Value(b.value, level);
  }

  template <class T>
  void Value(const T& v, int level) {
    if constexpr (std::is_same_v<T, bool>) {
      out_.append(v ? "true" : "false");
    } else if constexpr (std::is_enum_v<T>) {
      AppendInt(out_, static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(v)));
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::int64_t>) {
      AppendInt(out_, static_cast<std::int64_t>(v));
    } else if constexpr (std::is_same_v<T, float>) {
      AppendRealText(out_, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      AppendString(out_, v);
    } else if constexpr (std::is_same_v<T, std::map<int, int>>) {
      Object(level, [&](auto&& member) {
        for (const auto& [k, val] : v) {
          char key[16];
          const auto r = std::to_chars(key, key + sizeof key, k);
          member(std::string_view(key, std::size_t(r.ptr - key)), val);
        }
      });
    } else if constexpr (std::is_same_v<T, OrderedMap<bool>>) {
      Object(level, [&](auto&& member) {
        for (const auto& [k, val] : v) member(k, val);
      });
    } else if constexpr (std::is_same_v<T, std::optional<OrderedMap<std::vector<int>>>>) {
      if (!v) {
        out_.append("null");
        return;
      }
      Object(level, [&](auto&& member) {
        for (const auto& [k, series] : *v) member(k, series);
      });
    } else if constexpr (std::is_same_v<T, std::vector<int>>) {
      List(v, level, [&](int x) { AppendInt(out_, static_cast<std::int64_t>(x)); });
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      List(v, level, [&](const std::string& x) { AppendString(out_, x); });
    } else if constexpr (std::is_same_v<T, NewsLog>) {
      List(v.lines(), level, [&](const NewsLine& line) { Record(line, level + 1); });
    } else if constexpr (std::is_same_v<T, std::vector<PastLife>>) {
      List(v, level, [&](const PastLife& life) { Record(life, level + 1); });
    } else if constexpr (std::is_same_v<T, Ledger>) {
      Object(level, [&](auto&& member) { LedgerFields(v, member); });
    } else if constexpr (std::is_same_v<T, std::deque<MonthStatement>>) {
      List(v, level, [&](const MonthStatement& m) {
        Object(level + 1, [&](auto&& member) { MonthStatementFields(m, member); });
      });
    } else if constexpr (std::is_same_v<T, std::deque<int>>) {
      List(v, level, [&](int x) { AppendInt(out_, static_cast<std::int64_t>(x)); });
    } else if constexpr (std::is_same_v<T, std::array<std::int64_t, kMoneyKinds>>) {
      // The lines by the kind's name; kinds that moved nothing are left out.
      Object(level, [&](auto&& member) {
        for (std::size_t k = 0; k < kMoneyKinds; ++k)
          if (v[k] != 0) member(MoneyKindName(MoneyKind(k)), v[k]);
      });
    } else if constexpr (std::is_same_v<T, std::unique_ptr<Company>> || std::is_same_v<T, std::unique_ptr<World>>) {
      if (v) Record(*v, level);
      else out_.append("null");
    } else {
      // Lists of people or ranking entries. An empty slot is a fault of the caller; it is left out
      // rather than written as null, which no reader would accept.
      out_.push_back('[');
      bool first = true;
      for (const auto& p : v) {
        if (!p) continue;
        Next(first, level);
        Record(*p, level + 1);
      }
      Close(first, level, ']');
    }
  }

  void Record(const Employee& e, int level) {
    Object(level, [&](auto&& member) { EmployeeFields(e, member); });
  }
  void Record(const TopCompany& t, int level) {
    Object(level, [&](auto&& member) { TopCompanyFields(t, member); });
  }
  void Record(const Company& c, int level) {
    Object(level, [&](auto&& member) { CompanyFields(c, member); });
  }
  void Record(const World& w, int level) {
    Object(level, [&](auto&& member) { WorldFields(w, member); });
  }
  void Record(const NewsLine& n, int level) {
    Object(level, [&](auto&& member) { NewsLineFields(n, member); });
  }
  void Record(const PastLife& p, int level) {
    Object(level, [&](auto&& member) { PastLifeFields(p, member); });
  }

 private:
  // An array of `items`, each written by `each`.
  template <class Items, class Each>
  void List(const Items& items, int level, Each&& each) {
    out_.push_back('[');
    bool first = true;
    for (const auto& item : items) {
      Next(first, level);
      each(item);
    }
    Close(first, level, ']');
  }

  // Before a member or element: the comma after the one before, and its own line when indented.
  void Next(bool& first, int level) {
    if (!first) out_.push_back(',');
    first = false;
    NewLine(out_, indented_, level + 1);
  }
  void Close(bool empty, int level, char bracket) {
    if (!empty) NewLine(out_, indented_, level);
    out_.push_back(bracket);
  }

  std::string& out_;
  bool indented_;
};

// ---------------------------------------------------------------------------------------------
// Reading: text → Json tree → records, refusing anything the fields cannot hold.

// Deepest nesting of objects and arrays a text may have; the records need 3 levels.
constexpr std::size_t kMaxDepth = 128;
// Marks an integer literal too large for 64 bits, kept (as its text) so that it is reported as the
// integer it is; a real member still reads it as the number it spells.
constexpr std::uint64_t kLargeIntegerSubtype = 0x71;

// Builds the tree without exceptions and keeps the parser's reason for a malformed text. Members
// are appended as they come (no search for an earlier one of the same name), so reading stays
// linear in the size of the text; a repeated name is resolved when members are looked up.
// An open container gathers its values apart from the tree and is moved into it whole when it
// closes: the tree's member pairs have constant names, so a growing member list would copy every
// value in it, deep ones included.
class TreeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit TreeBuilder(Json& root) : root_(root) {}

  bool null() { return Add(Json(nullptr)); }
  bool boolean(bool v) { return Add(Json(v)); }
  bool number_integer(number_integer_t v) { return Add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return Add(Json(v)); }
  bool number_float(number_float_t v, const string_t& text) {
    if (text.find_first_of(".eE") == string_t::npos)
      return Add(Json::binary(Json::binary_t::container_type(text.begin(), text.end()), kLargeIntegerSubtype));
    return Add(Json(v));
  }
  bool string(string_t& v) { return Add(Json(std::move(v))); }
  bool binary(binary_t&) { return false; }  // JSON text has no binary values
  bool start_object(std::size_t) { return Open(true); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(false); }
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
  // Well-formed as far as it was read, but refused: the reason stands on its own.
  bool tooDeep() const { return tooDeep_; }
  const std::string& error() const { return error_; }

 private:
  struct Pending {
    bool object = false;
    std::string key;  // its name in the enclosing object
    std::vector<std::pair<std::string, Json>> members;
    std::vector<Json> elements;
  };

  // Places a value in the innermost open container (or as the root).
  bool Add(Json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Pending& top = open_.back();
    if (top.object) top.members.emplace_back(std::move(key_), std::move(v));
    else top.elements.push_back(std::move(v));
    return true;
  }
  bool Open(bool object) {
    if (open_.size() >= kMaxDepth) {
      error_ = "the text nests objects and arrays deeper than " + std::to_string(kMaxDepth) +
               " levels, far deeper than any record of the game";
      failed_ = true;
      tooDeep_ = true;
      return false;
    }
    Pending p;
    p.object = object;
    p.key = std::move(key_);
    open_.push_back(std::move(p));
    return true;
  }
  bool Close() {
    Pending top = std::move(open_.back());
    open_.pop_back();
    Json j;
    if (top.object) {
      j = Json::object();
      Json::object_t::Container& members = j.get_ref<Json::object_t&>();
      members.reserve(top.members.size());
      for (auto& [k, v] : top.members) members.emplace_back(std::move(k), std::move(v));
    } else {
      j = Json::array();
      j.get_ref<Json::array_t&>() = std::move(top.elements);
    }
    key_ = std::move(top.key);
    return Add(std::move(j));
  }

  Json& root_;
  std::vector<Pending> open_;
  std::string key_;
  std::string error_;
  bool failed_ = false;
  bool tooDeep_ = false;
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
    error = builder.tooDeep()  ? builder.error()
            : builder.failed() ? "the text is not valid JSON: " + builder.error()
                               : "the text is not valid JSON";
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
    case Json::value_t::binary: return "an integer too large for 64 bits";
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

// The text of an integer literal too large for 64 bits, or nothing.
std::optional<std::string> LargeInteger(const Json& j) {
  if (!j.is_binary()) return std::nullopt;
  const auto& b = j.get_binary();
  if (!b.has_subtype() || b.subtype() != kLargeIntegerSubtype) return std::nullopt;
  std::string text(b.begin(), b.end());
  if (text.size() > 40) text = text.substr(0, 36) + "...";  // a number, but possibly a long one
  return text;
}

// Integers of the range [lo, hi]; reals are refused (an integer member never holds a fraction).
// `outside` completes the refusal: "does not fit in a 32-bit integer".
bool ReadInteger(const Json& j, const Place& p, std::int64_t lo, std::int64_t hi, const std::string& outside,
                 std::int64_t& out, ReadState& st) {
  if (auto large = LargeInteger(j)) {
    st.Fail(p.what + ": " + *large + " is too large for any integer the game keeps (more than 64 bits)");
    return false;
  }
  if (j.is_number_unsigned()) {
    const std::uint64_t u = j.get<std::uint64_t>();
    if (hi < 0 || u > static_cast<std::uint64_t>(hi)) {
      st.Fail(p.what + ": " + std::to_string(u) + " " + outside);
      return false;
    }
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (j.is_number_integer()) {
    const std::int64_t v = j.get<std::int64_t>();
    if (v < lo || v > hi) {
      st.Fail(p.what + ": " + std::to_string(v) + " " + outside);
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
  if (ReadInteger(j, p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                  "does not fit in a 32-bit integer", v, st))
    out = static_cast<int>(v);
}

// Saturated to the member's bounds: the game reads on (a hand-edited or damaged counter takes the
// nearest value a game can hold) and no day step that counts it overflows.
void ReadValue(const Json& j, const Place& p, Bounded<int> b, ReadState& st) {
  int v = 0;
  ReadValue(j, p, v, st);
  if (!st.failed) b.value = static_cast<int>(std::clamp<std::int64_t>(v, b.lo, b.hi));
}

void ReadValue(const Json& j, const Place& p, std::int64_t& out, ReadState& st) {
  std::int64_t v = 0;
  if (ReadInteger(j, p, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                  "does not fit in a 64-bit integer", v, st))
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
  } else if (j.is_binary() && LargeInteger(j)) {
    // The parser reads reals with strtof: the same float as before the literal was kept aside.
    const auto& b = j.get_binary();
    out = std::strtof(std::string(b.begin(), b.end()).c_str(), nullptr);
  } else {
    WrongType(st, p, "a number", j);
  }
}

void ReadValue(const Json& j, const Place& p, bool& out, ReadState& st) {
  if (j.is_boolean()) out = j.get<bool>();
  else WrongType(st, p, "true or false", j);
}

// A string member; null stands for an absent string.
void ReadValue(const Json& j, const Place& p, std::string& out, ReadState& st) {
  if (j.is_string()) out = j.get_ref<const std::string&>();
  else if (j.is_null()) out.clear();
  else WrongType(st, p, "a string", j);
}

template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
void ReadValue(const Json& j, const Place& p, E& out, ReadState& st) {
  constexpr int hi = EnumMax<E>();
  std::int64_t v = 0;
  if (auto large = LargeInteger(j)) {
    st.Fail(p.what + ": " + *large + " is not one of the values 0 to " + std::to_string(hi));
    return;
  }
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
void ReadList(const Json& j, const Place& p, std::string_view key, std::vector<std::shared_ptr<T>>& out, ReadState& st,
              Make make) {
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
  void operator()(const char* key, Optional<T> field) {
    (*this)(key, field.value);
  }
  void operator()(const char* key, Bounded<int> field) {
    if (st.failed) return;
    if (const Json* member = FindMember(obj, key)) ReadValue(*member, Place::Member(key, record), field, st);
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
        ReadValue(v, Place::Member(k, record + "." + key), Within(level, 0, kYears), st);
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
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      if (j.is_null()) return field.clear();
      if (!j.is_array()) return WrongType(st, p, "an array", j);
      std::vector<std::string> values;
      std::size_t i = 0;
      for (const auto& x : j) {
        std::string v;
        ReadValue(x, {"element " + std::to_string(i++) + " of " + p.what}, v, st);
        if (st.failed) return;
        values.push_back(std::move(v));
      }
      field = std::move(values);
    } else if constexpr (std::is_same_v<T, NewsLog>) {
      if (j.is_null()) return field.Clear();
      if (!j.is_array()) return WrongType(st, p, "an array", j);
      NewsLog log;
      std::size_t i = 0;
      for (const auto& x : j) {
        if (!x.is_object()) return WrongType(st, {"element " + std::to_string(i) + " of " + p.what}, "an object", x);
        NewsLine line;
        NewsLineFields(line, MemberReader{x, std::string(key) + "[" + std::to_string(i++) + "]", st});
        if (st.failed) return;
        log.lines().push_back(std::move(line));
      }
      log.Trim();
      field = std::move(log);
    } else if constexpr (std::is_same_v<T, Ledger>) {
      if (j.is_null()) return;
      if (!j.is_object()) return WrongType(st, p, "an object", j);
      LedgerFields(field, MemberReader{j, record + "." + key, st});
    } else if constexpr (std::is_same_v<T, std::deque<MonthStatement>>) {
      if (j.is_null()) return field.clear();
      if (!j.is_array()) return WrongType(st, p, "an array", j);
      std::deque<MonthStatement> months;
      std::size_t i = 0;
      for (const auto& x : j) {
        if (!x.is_object()) return WrongType(st, {"element " + std::to_string(i) + " of " + p.what}, "an object", x);
        MonthStatement m;
        MonthStatementFields(m, MemberReader{x, record + "." + key + "[" + std::to_string(i++) + "]", st});
        if (st.failed) return;
        months.push_back(m);
        if (months.size() > Ledger::kPastMonths + 1) months.pop_front();
      }
      field = std::move(months);
    } else if constexpr (std::is_same_v<T, std::deque<int>>) {
      if (j.is_null()) return field.clear();
      if (!j.is_array()) return WrongType(st, p, "an array", j);
      std::deque<int> values;
      std::size_t i = 0;
      for (const auto& x : j) {
        int n = 0;
        ReadValue(x, {"element " + std::to_string(i++) + " of " + p.what}, n, st);
        if (st.failed) return;
        values.push_back(n);
        if (values.size() > Ledger::kDays) values.pop_front();
      }
      field = std::move(values);
    } else if constexpr (std::is_same_v<T, std::array<std::int64_t, kMoneyKinds>>) {
      if (j.is_null()) return;
      if (!j.is_object()) return WrongType(st, p, "an object", j);
      // A kind this game does not know is ignored, as any unknown member is.
      for (const auto& [k, v] : j.get_ref<const Json::object_t&>()) {
        std::int64_t amount = 0;
        // A month's line sums changes of 32-bit cash: far inside these bounds.
        if (!ReadInteger(v, Place::Member(k, record + "." + key), -(std::int64_t(1) << 52), std::int64_t(1) << 52,
                         "is more than a month's changes of cash can add up to", amount, st))
          return;
        if (const std::optional<MoneyKind> kind = MoneyKindFromName(k)) field[std::size_t(*kind)] = amount;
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
  if (!FindMember(j, "skillAdd")) e->RestoreSkillAdd();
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

// Reads the record's "ver" and runs the loading steps from it. A record of a later version than
// this build is refused: it may hold what this build would misread or drop at its next save, and
// the later build can still read it as long as it is left alone. A "ver" that is not a 32-bit
// integer is left for the member reading, which refuses it with its usual reason.
bool BringToCurrentVersion(Json& root, std::string* error, bool* newer) {
  int version = kUnversionedSave;
  if (const Json* ver = FindMember(root, "ver")) {
    ReadState st;
    ReadValue(*ver, Place::Member("ver", "the game record"), version, st);
    if (st.failed) return true;
  }
  if (version > kGameVersion) {
    if (error)
      *error = "the game record is of version " + std::to_string(version) + ", later than this game's (" +
               std::to_string(kGameVersion) + ")";
    if (newer) *newer = true;
    return false;
  }
  RunLoadingSteps(root, version, kGameVersion, kSaveSteps);
  return true;
}

}  // namespace

std::string SaveDataToJson(const SaveData& save, JsonLayout layout) {
  std::string out;
  // About what a person, a ranking entry and the rest take, so the text is rarely moved.
  out.reserve(4096 + 320 * (save.employees.size() + save.applicant.size()) + 96 * save.companys.size());
  TextWriter(out, layout == JsonLayout::Indented).Object(0, [&](auto&& member) { SaveDataFields(save, member); });
  return out;
}

std::string ConfigDataToJson(const ConfigData& config, JsonLayout layout) {
  std::string out;
  TextWriter(out, layout == JsonLayout::Indented).Object(0, [&](auto&& member) { ConfigDataFields(config, member); });
  return out;
}

std::unique_ptr<SaveData> SaveDataFromJson(std::string_view json, std::string* error, bool* newer) {
  if (newer) *newer = false;
  Json root;
  if (!ParseObject(json, "a game record", root, error)) return nullptr;
  if (!BringToCurrentVersion(root, error, newer)) return nullptr;
  ReadState st;
  auto save = std::make_unique<SaveData>();
  SaveDataFields(*save, MemberReader{root, "the game record", st});
  if (st.failed) {
    if (error) *error = std::move(st.error);
    return nullptr;
  }
  // An applicant's skill is in no section's total, whatever the file says.
  for (auto& a : save->applicant) a->skillAdd = false;
  // A game from before the books were kept begins them now, with the month in progress.
  if (save->company) save->company->ledger.Open(save->year, save->month, save->day, save->company->money);
  return save;
}

std::string PastLivesToJson(const std::vector<PastLife>& lives, JsonLayout layout) {
  std::string out;
  TextWriter(out, layout == JsonLayout::Indented).Object(0, [&](auto&& member) { member("lives", lives); });
  return out;
}

std::optional<std::vector<PastLife>> PastLivesFromJson(std::string_view json, std::string* error) {
  Json root;
  if (!ParseObject(json, "a record of past lives", root, error)) return std::nullopt;
  ReadState st;
  std::vector<PastLife> lives;
  if (const Json* list = FindMember(root, "lives"); list && !list->is_null()) {
    if (!list->is_array()) {
      WrongType(st, Place::Member("lives", "the record of past lives"), "an array", *list);
    } else {
      std::size_t i = 0;
      for (const auto& x : *list) {
        const std::string where = "lives[" + std::to_string(i) + "]";
        if (!x.is_object()) {
          WrongType(st, {"element " + std::to_string(i) + " of member 'lives'"}, "an object", x);
          break;
        }
        ++i;
        PastLife life;
        PastLifeFields(life, MemberReader{x, where, st});
        if (st.failed) break;
        lives.push_back(std::move(life));
      }
    }
  }
  if (st.failed) {
    if (error) *error = std::move(st.error);
    return std::nullopt;
  }
  return lives;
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
