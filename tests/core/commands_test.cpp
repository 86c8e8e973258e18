// The door for the player's actions: every command's refusals (asked beforehand, shown once by
// Execute, nothing changed, nobody told) and what each applied command tells the listeners.
#include <functional>
#include <tuple>

#include "i18/builtin_texts.h"
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

// Runs two tables of game commands through dm's Check and Execute, one of commands that must be
// refused and one of commands that must be applied. For each row Fresh builds a new game, the
// row's make function prepares it and returns the command, and CloseAll clears boxes left by that
// setup. Only then are the baselines read, so the setup is not mistaken for an effect of the
// command. Listener calls collect in told, which is set against the Changes record Execute
// returns. The using declarations make fixture members public because the row functions reach them
// through a CommandsTest reference.
class CommandsTest : public CoreTest {
 public:
  using CoreTest::CloseAll;
  using CoreTest::company;
  using CoreTest::dm;
  using CoreTest::rng;
  using CoreTest::save;
  using CoreTest::sm;

  // A fresh game for each case, with every text shown as its own key and a listener that keeps
  // what it is told.
  void Fresh() {
    // Every row gets its own game, so money, staff or settings changed by one row cannot reach the
    // next.
    Build();
    NewGame();
    // With each key standing as its own text, the tables can name an expected message by key and
    // do not depend on the wording of any language.
    I18 keys;
    for (const char* key :
         {"Employee.PayMaxChangeError1", "Employee.PayMinChangeError1", "Employee.recruitmentFairHas",
          "Employee.recruitmentFairTicketHas", "Upgrade.moneyLess", "Upgrade.upgradeHas", "Upgrade.upgradeNotFound",
          "Upgrade.skillLess", "medicineUsedTitle", "medicineUsedTip", "loanHasTitle", "loanHasTip"})
      keys.local[key] = key;
    dm->i18 = std::make_shared<const I18>(std::move(keys));
    // told is a fixture member and outlives the row, so it still holds what the previous row's
    // listener heard until it is cleared here.
    told.clear();
    dm->RegisterRefreshEvent(
        "CommandsTest", [this](const std::string& item) { told.push_back(item); }, listener);
  }
  std::shared_ptr<Employee> Applicant() {
    auto e = std::make_shared<Employee>();
    e->name = "申请人";
    e->section = Section::SELL;
    e->skill = 5;
    e->salary = 1200;
    // The list and the caller share one object, so a command built from the returned pointer names
    // the very person on the applicant list.
    save().applicant.push_back(e);
    return e;
  }
  // The salary of 1500 is the base for the raise row, which expects 1650 afterwards.
  std::shared_ptr<Employee> Staff() { return Hire(Section::IT, 20, 1500); }
  // A dismissed person stays on the staff list with quitting set (14 in the dismissing row), which
  // is the state the rows about someone leaving need.
  std::shared_ptr<Employee> Leaving() {
    auto e = Staff();
    e->Dismiss(ctx(), false);
    return e;
  }

  // What a refused command must leave as it was.
  auto State() {
    // The tuple made below holds copies, so a snapshot taken before Execute keeps its values while
    // the game moves on, and two snapshots can be compared with ==.
    const SaveData& s = save();
    const Company& c = *s.company;
    std::vector<std::tuple<int, int, int>> people;
    // Applicants are read before staff. A person added or removed changes the length of the
    // vector, and a change of status, pay or notice changes an entry.
    for (const auto* list : {&s.applicant, &s.employees})
      for (const auto& e : *list) people.emplace_back(int(e->status), e->salary, e->quitting);
    return std::make_tuple(c.money, c.salaryMax, c.salaryMin, c.recruitmentFairTime, c.recruitmentRate, c.upgradeDay,
                           c.upgradeID, c.itSkill, c.price, s.recruitmentFair, s.medicine1, s.life, s.heartLoan,
                           s.commonLoan, s.news.lines().size(), people, dm->config.speed, s.paused,
                           dm->config.eventPopUp, dm->config.music, dm->config.language);
  }

  // Items in the order the listener heard them; the comparison with Notifications depends on that
  // order.
  std::vector<std::string> told;
  // Handed over with each registration and held by the fixture, so it stays alive for the whole
  // test.
  std::shared_ptr<int> listener = std::make_shared<int>();
};

// The notifications a record of changes stands for, in the order Execute raises them.
std::vector<std::string> Notifications(const Changes& c) {
  // The order money, employee, speed matters because the result is compared with told element by
  // element. A settings write is not a notification; the applied test checks it separately through
  // Changes::settings.
  std::vector<std::string> items;
  if (c.money) items.push_back("money");
  if (c.staff) items.push_back("employee");
  if (c.pace) items.push_back("speed");
  return items;
}

// Check and Execute run one after the other on the same game, and one snapshot comparison at the
// end covers both. A failed ASSERT leaves the whole test, so the rows after it do not run.
TEST_F(CommandsTest, ARefusalIsAskedBeforeShownOnceAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<Command(CommandsTest&)> make;  // sets the game up and gives the command
    const char* text;                            // nullptr: refused without a word
    const char* title = nullptr;                 // nullptr: the refusal title
    const char* logged = nullptr;                // the error line, for a fault of the game
  };
  // The salary rows sit just outside the limits of a fresh game: 999 is refused as a maximum and
  // 2001 as a minimum, while the applied table takes 1000 and 2000. A changed starting limit
  // therefore needs both tables changed.
  const Case cases[] = {
      {"hiring someone already on the staff", [](CommandsTest& t) { return cmd::Hire{t.Staff()}; }, nullptr},
      {"turning away a member of staff", [](CommandsTest& t) { return cmd::Reject{t.Staff()}; }, nullptr},
      {"dismissing someone already leaving", [](CommandsTest& t) { return cmd::Dismiss{t.Leaving()}; }, nullptr},
      {"dismissing an applicant", [](CommandsTest& t) { return cmd::Dismiss{t.Applicant()}; }, nullptr},
      {"a raise for someone leaving", [](CommandsTest& t) { return cmd::Raise{t.Leaving()}; }, nullptr},
      {"a maximum below the minimum", [](CommandsTest&) { return cmd::SetSalaryMax{999}; },
       "Employee.PayMaxChangeError1"},
      {"a minimum above the maximum", [](CommandsTest&) { return cmd::SetSalaryMin{2001}; },
       "Employee.PayMinChangeError1"},
      {"a fair while one runs",
       [](CommandsTest& t) {
         // Both the running fair and the level 9 would be grounds for refusal, so the expected
         // text fixes which of the two is reported.
         t.company().recruitmentFairTime = 5;
         return cmd::OpenFair{1, 9};  // the running fair is told first, even for an unknown level
       },
       "Employee.recruitmentFairHas"},
      {"a fair of an unknown level",
       [](CommandsTest&) {
         return cmd::OpenFair{1, 7};
       },
       nullptr},
      {"a ticket fair without the tickets",
       [](CommandsTest& t) {
         // Two tickets are too few for level 5, so this row tests a count that is short and not
         // merely zero.
         t.save().recruitmentFair = 2;
         return cmd::OpenFair{1, 5};
       },
       "Employee.recruitmentFairTicketHas"},
      {"a fair the cash does not cover",
       [](CommandsTest& t) {
         t.company().money = 2499;
         return cmd::OpenFair{1, 1};
       },
       "Upgrade.moneyLess"},
      {"an upgrade while one runs",
       [](CommandsTest& t) {
         // Only upgradeDay is set, so a nonzero day count alone is enough for an upgrade to count
         // as running.
         t.company().upgradeDay = 3;
         return cmd::StartUpgrade{1};
       },
       "Upgrade.upgradeHas"},
      {"an unknown upgrade", [](CommandsTest&) { return cmd::StartUpgrade{6}; }, "Upgrade.upgradeNotFound", nullptr,
       "0"},  // logged with the upgrade running (none)
      {"an upgrade the cash does not cover",
       [](CommandsTest& t) {
         // A fresh game can start upgrade 1, as the applied table shows, so lowering the cash to
         // 4999 is the one reason for this refusal.
         t.company().money = 4999;
         return cmd::StartUpgrade{1};
       },
       "Upgrade.moneyLess"},
      {"an upgrade without the skill",
       [](CommandsTest& t) {
         // Here the cash stays as the new game gave it and only the skill is taken away, so the
         // refusal cannot come from the money.
         t.company().itSkill = 0;
         return cmd::StartUpgrade{1};
       },
       "Upgrade.skillLess"},
      {"the medicine a second time",
       [](CommandsTest& t) {
         t.save().medicine1 = true;
         return cmd::TakeMedicine{};
       },
       "medicineUsedTip", "medicineUsedTitle"},
      {"a second heart loan",
       [](CommandsTest& t) {
         // Any row that gives a title replaces the default one; the loans and the medicine do so,
         // the other refusals with text use the refusal title.
         t.save().heartLoan = 1;
         return cmd::TakeHeartLoan{};
       },
       "loanHasTip", "loanHasTitle"},
      {"a second common loan",
       [](CommandsTest& t) {
         t.save().commonLoan = 1;
         return cmd::TakeCommonLoan{};
       },
       "loanHasTip", "loanHasTitle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // The command is made after Fresh because its function changes the new game and may hold a
    // pointer to a person in it.
    const Command command = c.make(*this);
    CloseAll();
    // Taken after the setup and CloseAll, so a row that lowers the cash to 2499 has 2499 in its
    // baseline.
    const auto before = State();
    const int writes = store.configWrites;
    // A refusal must not use up random numbers, or merely asking would alter what the game draws
    // later.
    const int draws = rng.RealDraws();
    // Setup may log as well; clearing here leaves only the lines caused by Check and Execute.
    log.Clear();

    const std::optional<Refusal> asked = dm->Check(command);
    ASSERT_TRUE(asked);
    // EXPECT_STREQ takes two null pointers as equal and null against text as different, so the
    // silent rows need no branch of their own.
    EXPECT_STREQ(asked->text, c.text);
    const Outcome outcome = dm->Execute(command);
    ASSERT_TRUE(outcome.refused);
    EXPECT_STREQ(outcome.refused->text, c.text) << "Execute meets the refusal Check gave";
    EXPECT_FALSE(outcome.applied());
    // An empty record here and an empty told below are separate checks: one on what Execute
    // returns, the other on what it raises.
    EXPECT_TRUE(Notifications(outcome.changed).empty());

    if (c.text) {
      // Check has already run by now, so exactly one box also shows that asking alone opens none.
      ASSERT_EQ(sm->Dialogs().size(), 1u) << "shown once";
      EXPECT_EQ(sm->Top()->info, c.text);
      EXPECT_EQ(sm->Top()->title, c.title ? std::string(c.title) : dm->Text(builtin::kRefusalTitle));
    } else {
      EXPECT_EQ(sm->Top(), nullptr) << "a refusal the screens never offer shows nothing";
    }
    // Closing runs the box's callback, if it has one, so the state comparison that follows also
    // covers what dismissing the message does.
    CloseAll();
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(told.empty()) << "nobody is told of a refusal";
    EXPECT_EQ(store.configWrites, writes);
    // The write count catches a write made at once, and this timer catches one still waiting to be
    // made.
    EXPECT_EQ(dm->configSavingTime(), 0.0f);
    EXPECT_EQ(rng.RealDraws(), draws);
    // Rows without a logged line expect an empty list, so an ordinary refusal that logs an error
    // fails too.
    EXPECT_EQ(log.errors, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
  }
}

// Each row states the notifications, the kind of settings write and the effect on the game. None
// and an empty told are real expectations: a raise, for example, changes a salary but notifies
// nobody.
TEST_F(CommandsTest, AnAppliedCommandTellsTheListenersWhatChanged) {
  using Write = Changes::Write;
  struct Case {
    const char* what;
    std::function<Command(CommandsTest&)> make;
    std::vector<std::string> told;
    Write settings;
    std::function<void(CommandsTest&)> expect;  // what the command did
  };
  const Case cases[] = {
      {"hiring",
       [](CommandsTest& t) { return cmd::Hire{t.Applicant()}; },
       {"employee"},
       Write::None,
       [](CommandsTest& t) {
         EXPECT_TRUE(t.save().applicant.empty());
         EXPECT_EQ(t.save().employees.back()->status, Employee::Status::WORKING);
       }},
      {"turning away",
       [](CommandsTest& t) { return cmd::Reject{t.Applicant()}; },
       {"employee"},
       Write::None,
       [](CommandsTest& t) { EXPECT_TRUE(t.save().applicant.empty()); }},
      {"dismissing",
       [](CommandsTest& t) { return cmd::Dismiss{t.Staff()}; },
       {"employee"},
       Write::None,
       [](CommandsTest& t) {
         // The person is still found at the back of the staff list, since dismissal starts a
         // notice of 14 and removes nobody yet.
         EXPECT_EQ(t.save().employees.back()->quitting, 14);
         EXPECT_EQ(t.save().news.lines().back().key, "News.dismiss");
       }},
      {"a raise",
       [](CommandsTest& t) { return cmd::Raise{t.Staff()}; },
       {},
       Write::None,
       [](CommandsTest& t) {
         // Staff() hires at 1500, so one raise adds 150.
         EXPECT_EQ(t.save().employees.back()->salary, 1650);
         // CloseAll ran before Execute, so a box found here was opened by the raise itself.
         EXPECT_NE(t.sm->Top(), nullptr) << "the raise is told in a box";
       }},
      {"the salary maximum",
       [](CommandsTest&) { return cmd::SetSalaryMax{1000}; },
       {},
       Write::None,
       [](CommandsTest& t) { EXPECT_EQ(t.company().salaryMax, 1000); }},
      {"the salary minimum",
       [](CommandsTest&) { return cmd::SetSalaryMin{2000}; },
       {},
       Write::None,
       [](CommandsTest& t) { EXPECT_EQ(t.company().salaryMin, 2000); }},
      {"a fair",
       [](CommandsTest&) {
         return cmd::OpenFair{2, 1};
       },
       {"money"},
       Write::None,
       [](CommandsTest& t) {
         EXPECT_EQ(t.company().recruitmentFairTime, 60);
         ASSERT_NE(t.sm->Top(), nullptr) << "the first fair's hint";
         // Read after the fair was paid for and before the hint closes, so the difference of 2500
         // is the gift alone.
         const int money = t.company().money;
         t.CloseAll();
         EXPECT_EQ(t.company().money, money + 2500) << "closing the hint pays the gift";
       }},
      {"an upgrade",
       [](CommandsTest&) { return cmd::StartUpgrade{1}; },
       {"money"},
       Write::None,
       [](CommandsTest& t) { EXPECT_EQ(t.company().upgradeID, 1); }},
      {"a tactic",
       [](CommandsTest&) {
         return cmd::ChangeTactic{"greenPlan", 3};
       },
       {},
       Write::None,
       [](CommandsTest& t) { EXPECT_EQ(t.company().greenPlan, 3); }},
      {"the medicine",
       [](CommandsTest&) { return cmd::TakeMedicine{}; },
       {},
       Write::None,
       [](CommandsTest& t) { EXPECT_TRUE(t.save().medicine1); }},
      {"a fair ticket",
       [](CommandsTest&) { return cmd::AddFairTicket{}; },
       {},
       Write::None,
       [](CommandsTest& t) { EXPECT_EQ(t.save().recruitmentFair, 1); }},
      {"a heart loan",
       [](CommandsTest&) { return cmd::TakeHeartLoan{}; },
       {"money"},
       Write::None,
       [](CommandsTest& t) { EXPECT_EQ(t.save().heartLoanTurn, 360); }},
      {"a common loan",
       [](CommandsTest& t) {
         // Queued before the loan is taken, so the row does not hang on a random value.
         t.rng.PushReal(12.0f);
         return cmd::TakeCommonLoan{};
       },
       {"money"},
       Write::None,
       [](CommandsTest& t) { EXPECT_EQ(t.save().commonLoanTurn, 360); }},
      {"a new speed",
       [](CommandsTest& t) {
         // The game is paused first so that the check on paused proves the speed command cleared
         // it.
         t.save().paused = true;
         return cmd::SetSpeed{4};
       },
       {"speed"},
       Write::Soon,
       [](CommandsTest& t) {
         EXPECT_EQ(t.dm->config.speed, 4);
         EXPECT_FALSE(t.save().paused) << "a speed resumes";
       }},
      {"the speed in force",
       [](CommandsTest&) { return cmd::SetSpeed{1}; },
       {"speed"},
       Write::None,
       [](CommandsTest& t) { EXPECT_EQ(t.dm->config.speed, 1); }},
      {"the player's pause",
       [](CommandsTest&) { return cmd::SetPaused{true}; },
       {"speed"},
       Write::None,
       [](CommandsTest& t) { EXPECT_TRUE(t.dm->playerPaused()); }},
      {"the language",
       [](CommandsTest&) { return cmd::SetLanguage{2}; },
       {},
       Write::Now,
       [](CommandsTest& t) {
         EXPECT_EQ(t.dm->config.language, 2);
         // Fresh installed a table of keys, so finding language 2 here shows that dm replaced it.
         EXPECT_EQ(t.dm->i18->language, 2) << "the texts are built again";
       }},
      {"the pop-up setting",
       [](CommandsTest&) { return cmd::SetEventPopUp{2}; },
       {},
       Write::Soon,
       [](CommandsTest& t) { EXPECT_EQ(t.dm->config.eventPopUp, 2); }},
      {"the music",
       [](CommandsTest&) {
         return cmd::SetVolume{cmd::SetVolume::Of::Music, 150};
       },
       {},
       Write::Soon,
       [](CommandsTest& t) { EXPECT_EQ(t.dm->config.music, 1.0f); }},
      {"the sound",
       [](CommandsTest&) {
         return cmd::SetVolume{cmd::SetVolume::Of::Sound, 35};
       },
       {},
       Write::Soon,
       [](CommandsTest& t) { EXPECT_EQ(t.dm->config.sound, 0.35f); }},
      {"the interface size",
       [](CommandsTest&) { return cmd::SetUiScale{1.25f}; },
       {},
       Write::Now,
       [](CommandsTest& t) { EXPECT_EQ(t.dm->config.uiScale, 1.25f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    const Command command = c.make(*this);
    CloseAll();
    // The count is compared as a difference, since building the game may already have written the
    // settings.
    const int writes = store.configWrites;
    // An applied command must also pass Check, so that asking beforehand and executing agree.
    EXPECT_FALSE(dm->Check(command));
    const Outcome outcome = dm->Execute(command);
    ASSERT_TRUE(outcome.applied());
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(Notifications(outcome.changed), told) << "the record of changes is what the listeners hear";
    EXPECT_EQ(outcome.changed.settings, c.settings);
    // Only Write::Now reaches the store during Execute. For Write::Soon the count stays put and
    // the timer checked next is running.
    EXPECT_EQ(store.configWrites - writes, c.settings == Write::Now ? 1 : 0);
    EXPECT_EQ(dm->configSavingTime() > 0, c.settings == Write::Soon) << "written shortly, once";
    // Runs last because it may change the game again: the fair row closes its hint and receives
    // money, which must not mix with the told and write checks above.
    c.expect(*this);
  }
}

}  // namespace
}  // namespace qf::testing
