// qingfeng-sim: runs new games headless and prints the game record, a per-day trace or whole lives.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "i18/i18.h"
#include "persistence/records_json.h"
#include "tools/sim/sim_driver.h"

// Declared outside the unnamed namespace below, where the names would stand for other objects.
// They are the texts that --news renders with.
extern const std::string_view kSimTexts_en;
extern const std::string_view kSimTexts_zh_Hans;

namespace {

const char* kUsage =
    "usage: qingfeng-sim --days N [--seed S] [--hire-all] [--upgrade] [--trace FILE]\n"
    "       qingfeng-sim --lives N [--jobs J] [--seed S] [--hire-all] [--upgrade] [--trace FILE]\n"
    "  --days N     play N days of a new game (0: the game as set up) and print its record as JSON\n"
    "  --lives N    play N whole lives to their ending and print how each ended, as JSON\n"
    "  --jobs J     with --lives: play J lives at a time (default: one per available core);\n"
    "               the output is the same for any J\n"
    "  --seed S     seed of the random source (default 1); with --lives each life has its own seed,\n"
    "               derived from S and the life's number\n"
    "  --hire-all   hire every applicant the day it arrives\n"
    "  --upgrade    start the cheapest affordable upgrade whenever none runs\n"
    "  --trace FILE write one JSON line per day\n"
    "  --summary    with --days: print a short readable summary instead of the record\n"
    "  --news       with --days: print the game's news log, oldest first, instead of the record\n"
    "  --finances   with --days: print the month statements of the whole run as JSON instead of\n"
    "               the record: opening and closing cash and the lines by kind, in yuan\n"
    "  --lang L     language of --news and --summary texts: en (default) or zh\n";

// Never returns, so the code after a failed check can use the value without testing it again.
[[noreturn]] void UsageError(const std::string& why) {
  std::fprintf(stderr, "qingfeng-sim: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

// Takes the whole text or nothing: "10x" stops at the x before the end and is refused, as are an
// empty text, a leading blank or '+', and a number too large for long long. Both bounds are
// included.
std::optional<long long> ParseWhole(const char* text, long long lo, long long hi) {
  long long v = 0;
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || p != end || v < lo || v > hi) return std::nullopt;
  return v;
}

// The shortest text that reads back as the same float, always recognisable as a real number: 3
// becomes "3.0", while 2.5 and 1e+20 already have a point or an exponent and stay as they are.
std::string Real(float v) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, p);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

// Numbers outside 1 to 5 give an empty name. TraceLine asks only when the ending is not 0.
const char* EndingName(int e) {
  switch (e) {
    case 1: return "bankruptcy";
    case 2: return "old-age-1";
    case 3: return "old-age-2";
    case 4: return "old-age-3";
    case 5: return "escape";
    default: return "";
  }
}

// One JSON object without a line end, which the caller adds. A negative `life` leaves that member
// out, as for the single game of --days; `dayIndex` is counted by the caller, from 1.
std::string TraceLine(qf::SaveData& s, long dayIndex, int life) {
  const qf::Company& c = *s.company;
  std::ostringstream o;
  o << "{";
  if (life >= 0) o << "\"life\":" << life << ",";
  o << "\"n\":" << dayIndex << ",\"year\":" << s.year << ",\"month\":" << s.month << ",\"day\":" << s.day
    << ",\"age\":" << s.age << ",\"money\":" << c.money << ",\"honor\":" << Real(c.honor)
    << ",\"monger\":" << Real(c.monger) << ",\"developer\":" << Real(c.developer) << ",\"play\":" << c.play
    << ",\"players\":" << c.GetPlayer() << ",\"eCPM\":" << Real(c.eCPM) << ",\"moneyNew\":" << Real(c.moneyNew)
    << ",\"economy\":" << s.world->economy << ",\"economyTarget\":" << int(s.world->economyTarget)
    << ",\"economyTurn\":" << s.world->economyTurn << ",\"staff\":" << s.employees.size()
    << ",\"applicants\":" << s.applicant.size() << ",\"ranking\":" << s.companys.size()
    << ",\"upgradeID\":" << c.upgradeID << ",\"upgradeDay\":" << c.upgradeDay
    << ",\"recruitmentRate\":" << c.recruitmentRate;
  // These members appear only on days when something happened, so a reader of the trace has to
  // treat a missing one as "not today".
  const qf::DayReport& r = s.lastDay;
  if (r.eventKind) o << ",\"event\":{\"kind\":" << r.eventKind << ",\"number\":" << r.eventNumber << "}";
  if (r.birthday) o << ",\"birthday\":" << s.age;
  if (r.ending) o << ",\"ending\":\"" << EndingName(r.ending) << "\"";
  o << "}";
  return o.str();
}

// The statements as a JSON list, oldest first: every kind's line, so each month has the same members.
std::string StatementsJson(const std::vector<qf::MonthStatement>& months) {
  std::ostringstream o;
  o << "[";
  for (std::size_t i = 0; i < months.size(); ++i) {
    const qf::MonthStatement& m = months[i];
    // The comma goes before every statement but the first, so none is left over at the end.
    o << (i ? "," : "") << "\n{\"year\":" << m.year << ",\"month\":" << m.month << ",\"opening\":" << m.opening
      << ",\"closing\":" << m.closing << ",\"lines\":{";
    // The index serves both as the kind and as the place in `lines`, so the two must keep the same
    // order.
    for (std::size_t k = 0; k < qf::kMoneyKinds; ++k)
      o << (k ? "," : "") << "\"" << qf::MoneyKindName(qf::MoneyKind(k)) << "\":" << m.lines[k];
    o << "}}";
  }
  // Without months the result is "[]" on one line; otherwise the bracket gets a line of its own.
  o << (months.empty() ? "]" : "\n]");
  return o.str();
}

std::string Record(qf::SaveData& s) { return qf::SaveDataToJson(s, qf::JsonLayout::Compact); }

// Takes a copy because it sorts. Between two values it goes in proportion: for 10, 20, 30, 40 and
// q 0.25 the position is 0.25 * 3 = 0.75, three quarters of the way from 10 to 20, so 17.5. An
// empty list gives 0, and at q = 1 the last value is returned without reading past it.
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double pos = q * double(v.size() - 1);
  const std::size_t i = std::size_t(pos);
  const double frac = pos - double(i);
  return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * frac : v[i];
}

// The life's own seed: output number `life` of SplitMix64 started at `seed`, so lives are independent
// of each other and of the thread that plays them.
std::uint64_t LifeSeed(std::uint64_t seed, std::uint64_t life) {
  // The generator steps its counter before its first output, hence life + 1. The step is a plain
  // multiplication, so the seed of any life is found without those before it. Overflow wraps
  // modulo 2^64, as the method requires and unsigned arithmetic guarantees.
  std::uint64_t z = seed + (life + 1) * 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Asks for the cores this process may run on, which can be fewer than the machine has. The
// fallback may answer 0 for "not known", so at least 1 is returned.
int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

struct LifeResult {
  bool bankrupt = false;
  long days = 0;
  int age = 0;
  // Stays 0 until the day that ends the life.
  float valuation = 0;
};

// Plays lives [0, count) on `jobs` threads, each life a fresh game of its own seed. Trace lines of a
// life are gathered while it is played and written in life order; a worker waits before starting a
// life too far ahead of the writer, so the gathered traces stay bounded.
std::vector<LifeResult> PlayLives(long long count, int jobs, std::uint64_t seed, qf::sim::Options options,
                                  std::ofstream* trace) {
  // Sized in advance: each worker writes the slot of its own life, so no lock is needed, and the
  // slots are read only after all threads have been joined.
  std::vector<LifeResult> results(static_cast<std::size_t>(count));
  std::vector<std::string> traces(trace ? static_cast<std::size_t>(count) : 0);
  // Says which traces are ready for the writer; used only under the lock.
  std::vector<char> done(static_cast<std::size_t>(count), 0);
  // Hands every life to exactly one worker. A number at or past `count` tells the worker to stop.
  std::atomic<long long> next{0};
  std::mutex lock;
  std::condition_variable changed;
  // How many lives are in the file already, which is also the number of the next one to write.
  // Guarded by the lock.
  long long written = 0;
  // With 4 jobs and 10 lives written, lives 10 to 17 may start and life 18 waits.
  const long long window = 2LL * jobs;
  // The first exception of any worker. Once set, it also ends the waits of the others and of the
  // writer.
  std::exception_ptr failure;

  auto worker = [&] {
    try {
      for (;;) {
        const long long life = next.fetch_add(1);
        if (life >= count) return;
        if (trace) {
          std::unique_lock<std::mutex> g(lock);
          // The life the writer is waiting for is always inside the window, so this wait cannot
          // block the one worker that everyone depends on.
          changed.wait(g, [&] { return life < written + window || failure; });
          if (failure) return;
        }
        qf::sim::Game game(LifeSeed(seed, std::uint64_t(life)), options);
        game.NewGame();
        LifeResult r;
        std::string lines;
        // The valuation the ending box shows is the one of the day the life ended.
        game.onDayStepped = [&] {
          if (trace) (lines += TraceLine(game.save(), r.days + 1, int(life))) += '\n';
          if (game.save().lastDay.ending) r.valuation = game.save().company->GetPrice();
        };
        while (!game.Ended()) {
          game.Day();
          ++r.days;
        }
        // 1 is the number that EndingName calls bankruptcy.
        r.bankrupt = game.ending() == 1;
        r.age = game.save().age;
        results[std::size_t(life)] = r;
        if (trace) {
          std::lock_guard<std::mutex> g(lock);
          traces[std::size_t(life)] = std::move(lines);
          done[std::size_t(life)] = 1;
          // Writer and workers wait on the same condition for different things, so all are woken;
          // waking just one could pick a thread that still has to wait.
          changed.notify_all();
        }
      }
    } catch (...) {
      // An exception that left the thread's function would end the program, so it is kept here and
      // thrown again by the calling thread.
      std::lock_guard<std::mutex> g(lock);
      if (!failure) failure = std::current_exception();
      changed.notify_all();
    }
  };

  std::vector<std::thread> threads;
  // No more threads than lives. The smaller of the two fits an int because `jobs` is one.
  const int n = int(std::min<long long>(jobs, count));
  threads.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) threads.emplace_back(worker);
  // The calling thread is the writer. It takes the lives strictly by number, so a life that
  // finishes early stays in `traces` until those before it are written.
  if (trace) {
    std::unique_lock<std::mutex> g(lock);
    while (written < count && !failure) {
      changed.wait(g, [&] { return done[std::size_t(written)] || failure; });
      if (failure) break;
      // Moving the text out frees the slot's memory, and the lock is let go during the file write
      // so that workers can hand in their lives meanwhile.
      std::string lines = std::move(traces[std::size_t(written)]);
      g.unlock();
      *trace << lines;
      g.lock();
      // Counted after the write; this moves the window on by one life, and the wake-up lets a
      // waiting worker start.
      ++written;
      changed.notify_all();
    }
  }
  // Joined before anything is thrown: the workers use this function's locals, and destroying a
  // thread that is still joinable ends the program.
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
  return results;
}

}  // namespace

int main(int argc, char** argv) {
  // Optional, since --days 0 is a valid request and must differ from no --days at all.
  std::optional<long long> days, lives, jobs;
  std::uint64_t seed = 1;
  qf::sim::Options options;
  std::string tracePath;
  bool summary = false;
  bool news = false;
  bool finances = false;
  int language = 1;  // as the text tables number them: 1 English, 2 Simplified Chinese
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves `i` on to the value, so the loop does not take it for an argument of its own.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) UsageError(std::string(what) + " needs a value");
      return argv[++i];
    };
    if (a == "--days") {
      days = ParseWhole(value("--days"), 0, 100'000'000);
      if (!days) UsageError("--days takes a whole number from 0 to 100000000");
    } else if (a == "--lives") {
      lives = ParseWhole(value("--lives"), 1, 10'000'000);
      if (!lives) UsageError("--lives takes a whole number from 1 to 10000000");
    } else if (a == "--jobs") {
      jobs = ParseWhole(value("--jobs"), 1, 1024);
      if (!jobs) UsageError("--jobs takes a whole number from 1 to 1024");
    } else if (a == "--seed") {
      // Read as a signed number, so the highest seed is 2^63 - 1.
      auto s = ParseWhole(value("--seed"), 0, std::numeric_limits<long long>::max());
      if (!s) UsageError("--seed takes a non-negative whole number");
      seed = std::uint64_t(*s);
    } else if (a == "--hire-all") {
      options.hireAll = true;
    } else if (a == "--upgrade") {
      options.upgrade = true;
    } else if (a == "--trace") {
      tracePath = value("--trace");
    } else if (a == "--summary") {
      summary = true;
    } else if (a == "--news") {
      news = true;
    } else if (a == "--finances") {
      finances = true;
    } else if (a == "--lang") {
      const std::string l = value("--lang");
      if (l == "en") language = 1;
      else if (l == "zh") language = 2;
      else UsageError("--lang takes en or zh");
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      UsageError("unknown argument '" + a + "'");
    }
  }
  // Equal means both were given or neither, and both are errors.
  if (days.has_value() == lives.has_value()) UsageError("give exactly one of --days and --lives");
  if (news && !days) UsageError("--news goes with --days");
  if (finances && !days) UsageError("--finances goes with --days");
  if (jobs && !lives) UsageError("--jobs goes with --lives");

  std::ofstream trace;
  if (!tracePath.empty()) {
    // Opened before any day is played, so a path that cannot be written fails at once and not
    // after a long run.
    trace.open(tracePath, std::ios::trunc);
    if (!trace) {
      std::fprintf(stderr, "qingfeng-sim: cannot write %s\n", tracePath.c_str());
      return 1;
    }
  }

  if (days) {
    qf::sim::Game game(seed, options);
    game.NewGame();
    long n = 0;
    // The game keeps the last 24 closed months; the run's statements are gathered as each closes.
    std::vector<qf::MonthStatement> closed;
    game.onDayStepped = [&] {
      if (trace.is_open()) trace << TraceLine(game.save(), n + 1, -1) << '\n';
      const std::deque<qf::MonthStatement>& months = game.save().company->ledger.months;
      // On the first of a month the last entry is the month just begun and the one before it has
      // just closed: on 1 April that is March. In the very first month there is no such entry yet.
      // Taking each at once keeps those the ledger later drops.
      if (finances && game.save().day == 1 && months.size() >= 2) closed.push_back(months[months.size() - 2]);
    };
    // May stop before N days if the story ends, so the summary prints `n` and not the number asked
    // for. `n` goes up after Day(), hence the n + 1 in the trace.
    for (; n < *days && !game.Ended(); ++n) game.Day();
    qf::SaveData& s = game.save();
    if (finances) {
      // The month still open is added last; it has not passed through the callback above.
      if (const qf::MonthStatement* now = s.company->ledger.current()) closed.push_back(*now);
      // Each output returns as it is done, so --finances goes before --news, and --news before
      // --summary.
      std::cout << StatementsJson(closed) << '\n';
      return 0;
    }
    if (news) {
      const qf::I18 texts = qf::I18::Build(language, kSimTexts_en, kSimTexts_zh_Hans, nullptr);
      for (const qf::NewsLine& line : s.news.lines())
        std::cout << qf::RenderNewsDate(texts, line) << "  " << qf::RenderNews(texts, line) << '\n';
      return 0;
    }
    if (summary) {
      const qf::Company& c = *s.company;
      std::printf("Qingfeng headless run: %ld days, now year %d month %d day %d\n", n, s.year, s.month, s.day);
      std::printf("  money %d yuan, valuation %.0f, reputation %.1f\n", c.money, double(c.GetPrice()), double(c.honor));
      std::printf("  players %d, eCPM %.2f, advertisers %.1f, developers %.1f\n", c.GetPlayer(), double(c.eCPM),
                  double(c.monger), double(c.developer));
      // The ranking counts the player's own company too, hence one less for the rivals.
      std::printf("  staff %zu, applicants %zu, rivals in the ranking %zu, economy %d\n", s.employees.size(),
                  s.applicant.size(), s.companys.size() - 1, s.world->economy);
      std::printf("  founder aged %d%s\n", s.age, game.Ended() ? "; the story has ended" : "");
    } else {
      std::cout << Record(s) << '\n';
    }
    return 0;
  }

  // A null trace makes PlayLives skip the gathering and the waiting altogether.
  const std::vector<LifeResult> results =
      PlayLives(*lives, jobs ? int(*jobs) : AvailableCores(), seed, options, trace.is_open() ? &trace : nullptr);
  std::vector<double> valuations, lengths;
  long bankrupt = 0;
  std::cout << "{\"lives\":[";
  // Goes by life number and not by the order of finishing, which keeps the output the same for any
  // number of jobs.
  for (std::size_t life = 0; life < results.size(); ++life) {
    const LifeResult& r = results[life];
    bankrupt += r.bankrupt;
    valuations.push_back(r.valuation);
    lengths.push_back(double(r.days));
    std::cout << (life ? "," : "") << "{\"ending\":\"" << (r.bankrupt ? "bankruptcy" : "old-age")
              << "\",\"days\":" << r.days << ",\"age\":" << r.age << ",\"valuation\":" << Real(r.valuation) << "}";
  }
  // Writes the quartiles as a JSON object; Quantile sorts its own copy, so the lists stay in life
  // order.
  auto quart = [](const std::vector<double>& v) {
    std::ostringstream o;
    o << "{\"q1\":" << Quantile(v, 0.25) << ",\"median\":" << Quantile(v, 0.5) << ",\"q3\":" << Quantile(v, 0.75)
      << "}";
    return o.str();
  };
  // --lives is at least 1, so the division holds: 3 bankruptcies in 12 lives give 0.25.
  std::cout << "],\"summary\":{\"lives\":" << *lives << ",\"bankruptcyShare\":" << double(bankrupt) / double(*lives)
            << ",\"valuation\":" << quart(valuations) << ",\"days\":" << quart(lengths) << "}}\n";
  return 0;
}
