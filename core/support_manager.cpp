// The dialog stack: every open dialog holds the clock until a button closes it.
#include "core/support_manager.h"

#include <cmath>
#include <string_view>

#include "core/day_context.h"
#include "core/name_tables.h"
#include "i18/builtin_texts.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf {

// Keeps the stack of open dialogs, passes short notices to listeners and draws random names. A Set
// call builds a dialog through Open, fills in captions and callbacks, then tells the change
// listeners. Answers come in by dialog id, are checked against the dialog's kind, and take the
// dialog off the stack before its callback runs. The ForGame variants tie the callback to the game
// generation at opening, so a game that has since been replaced gets no answer. The first instance
// registers itself; one built while it lives is marked removed_ and opens nothing.
SupportManager::SupportManager() {
  if (instance == nullptr) {
    instance = this;
  } else {
    removed_ = true;  // the first service stays; this one does nothing
  }
}

SupportManager::~SupportManager() {
  // An instance marked removed_ must not clear the pointer, which still belongs to the first one.
  if (instance == this) instance = nullptr;
}

std::string SupportManager::Caption(const std::string& key) const { return source_ ? source_->Caption(key) : ""; }

// The reference stays good while the stack grows, since the stack holds pointers and the dialog
// itself does not move. Open does not call Changed: the caller first fills in captions and
// callbacks, so that listeners see a complete dialog. Ids count upwards, so a late answer to a
// closed dialog does not hit a newer one.
Dialog& SupportManager::Open(DialogKind kind, const std::string& title, const std::string& info) {
  auto d = std::make_unique<Dialog>();
  d->id = nextId_++;
  d->kind = kind;
  d->title = title;
  d->info = info;
  if (source_) d->hold = source_->HoldClock();
  dialogs_.push_back(std::move(d));
  return *dialogs_.back();
}

// Checked when the answer comes, not when the dialog opens. An answer bound in generation 4 finds
// nothing once the source reports 5, and the caller then drops it.
std::optional<DayContext> SupportManager::ContextFor(std::uint64_t generation) const {
  if (!source_ || source_->GameGeneration() != generation) return std::nullopt;
  return source_->AnswerContext();
}

// Generation 0 is never a game's: an answer bound while nobody owns the dialogs is always dropped.
// The answer lives in one of this stack's dialogs, so it never outlives the stack it points to.
std::function<void()> SupportManager::BindToGame(GameAnswer answer) const {
  // An empty answer stays an empty function, so the closing methods skip it. Wrapped, it would
  // pass their test and throw when called.
  if (!answer) return {};
  const std::uint64_t generation = source_ ? source_->GameGeneration() : 0;
  return [this, generation, answer = std::move(answer)] {
    if (const std::optional<DayContext> ctx = ContextFor(generation)) answer(*ctx);
  };
}

std::function<void(const std::string&)> SupportManager::BindToGame(GameInputAnswer answer) const {
  if (!answer) return {};
  const std::uint64_t generation = source_ ? source_->GameGeneration() : 0;
  return [this, generation, answer = std::move(answer)](const std::string& typed) {
    if (const std::optional<DayContext> ctx = ContextFor(generation)) answer(*ctx, typed);
  };
}

void SupportManager::SetAlertForGame(const std::string& titleText, const std::string& infoText, GameAnswer close) {
  SetAlert(titleText, infoText, BindToGame(std::move(close)));
}

void SupportManager::SetConfirmForGame(const std::string& titleText, const std::string& infoText, GameAnswer sure,
                                       GameAnswer cancel) {
  SetConfirm(titleText, infoText, BindToGame(std::move(sure)), BindToGame(std::move(cancel)));
}

void SupportManager::SetConfirmForGame(const std::string& titleText, const std::string& infoText,
                                       const std::string& cancelKey, const std::string& sureKey, GameAnswer sure,
                                       GameAnswer cancel) {
  SetConfirm(titleText, infoText, cancelKey, sureKey, BindToGame(std::move(sure)), BindToGame(std::move(cancel)));
}

void SupportManager::SetInputConfirmForGame(const std::string& titleText, const std::string& infoText,
                                            GameInputAnswer sure, GameAnswer cancel, const std::string& placeholderText,
                                            const std::string& cancelText, const std::string& sureText) {
  SetInputConfirm(titleText, infoText, BindToGame(std::move(sure)), BindToGame(std::move(cancel)), placeholderText,
                  cancelText, sureText);
}

void SupportManager::SetDestructiveConfirmForGame(const std::string& titleText, const std::string& infoText,
                                                  const std::string& sureText, GameAnswer sure, GameAnswer cancel) {
  SetDestructiveConfirm(titleText, infoText, sureText, BindToGame(std::move(sure)), BindToGame(std::move(cancel)));
}

void SupportManager::SetCompareForGame(const std::string& titleText, const std::string& infoText,
                                       std::array<std::string, 2> columns, std::vector<std::array<std::string, 3>> rows,
                                       const std::string& cancelText, const std::string& sureText, GameAnswer sure,
                                       GameAnswer cancel, bool destructive) {
  SetCompare(titleText, infoText, std::move(columns), std::move(rows), cancelText, sureText,
             BindToGame(std::move(sure)), BindToGame(std::move(cancel)), destructive);
}

void SupportManager::SetAlert(const std::string& titleText, const std::string& infoText,
                              std::function<void()> callback) {
  // The callback is dropped here, not run: code waiting for the close hears nothing from a removed
  // instance.
  if (removed_) return;
  Dialog& d = Open(DialogKind::Alert, titleText, infoText);
  d.callback = std::move(callback);
  Changed();
}

void SupportManager::SetScrollAlert(const std::string& titleText, const std::string& infoText,
                                    std::function<void()> callback) {
  if (removed_) return;
  Dialog& d = Open(DialogKind::ScrollAlert, titleText, infoText);
  d.callback = std::move(callback);
  Changed();
}

void SupportManager::SetConfirm(const std::string& titleText, const std::string& infoText,
                                std::function<void()> sureCallback, std::function<void()> cancelCallback) {
  if (removed_) return;
  Dialog& d = Open(DialogKind::Confirm, titleText, infoText);
  d.cancel = Caption("Main.cancelButton");
  d.sure = Caption("Main.sureButton");
  d.sureCallback = std::move(sureCallback);
  d.cancelCallback = std::move(cancelCallback);
  Changed();
}

// The two keys come with cancel first, the two callbacks with sure first. Both keys are looked up
// through Caption, so they must not be finished texts.
void SupportManager::SetConfirm(const std::string& titleText, const std::string& infoText, const std::string& cancelKey,
                                const std::string& sureKey, std::function<void()> sureCallback,
                                std::function<void()> cancelCallback) {
  if (removed_) return;
  Dialog& d = Open(DialogKind::Confirm, titleText, infoText);
  d.cancel = Caption(cancelKey);
  d.sure = Caption(sureKey);
  d.sureCallback = std::move(sureCallback);
  d.cancelCallback = std::move(cancelCallback);
  Changed();
}

// placeholderText, cancelText and sureText are caption keys in spite of their names; Caption turns
// them into the shown words.
void SupportManager::SetInputConfirm(const std::string& titleText, const std::string& infoText,
                                     std::function<void(const std::string&)> sureCallback,
                                     std::function<void()> cancelCallback, const std::string& placeholderText,
                                     const std::string& cancelText, const std::string& sureText) {
  if (removed_) return;
  Dialog& d = Open(DialogKind::InputConfirm, titleText, infoText);
  d.placeholder = Caption(placeholderText);
  d.cancel = Caption(cancelText);
  d.sure = Caption(sureText);
  d.inputCallback = std::move(sureCallback);
  d.cancelCallback = std::move(cancelCallback);
  Changed();
}

void SupportManager::SetDestructiveConfirm(const std::string& titleText, const std::string& infoText,
                                           const std::string& sureText, std::function<void()> sureCallback,
                                           std::function<void()> cancelCallback) {
  if (removed_) return;
  Dialog& d = Open(DialogKind::Confirm, titleText, infoText);
  d.cancel = Caption("Main.cancelButton");
  // Shown as given, while the cancel caption above is looked up by key. The destructive mark does
  // not alter how the dialog is answered.
  d.sure = sureText;
  d.destructive = true;
  d.sureCallback = std::move(sureCallback);
  d.cancelCallback = std::move(cancelCallback);
  Changed();
}

void SupportManager::SetCompare(const std::string& titleText, const std::string& infoText,
                                std::array<std::string, 2> columns, std::vector<std::array<std::string, 3>> rows,
                                const std::string& cancelText, const std::string& sureText,
                                std::function<void()> sureCallback, std::function<void()> cancelCallback,
                                bool destructive) {
  if (removed_) return;
  // A comparison is an ordinary Confirm with a table added, so SureConfirm and CancelConfirm
  // answer it. Both button texts are used as given, not looked up.
  Dialog& d = Open(DialogKind::Confirm, titleText, infoText);
  d.destructive = destructive;
  d.cancel = cancelText;
  d.sure = sureText;
  d.columns = std::move(columns);
  d.rows = std::move(rows);
  d.sureCallback = std::move(sureCallback);
  d.cancelCallback = std::move(cancelCallback);
  Changed();
}

// The pointer is borrowed: it ends with the dialog, so read what is needed from it before Take's
// result goes out of scope.
Dialog* SupportManager::Find(int id) const {
  for (auto& d : dialogs_)
    if (d->id == id) return d.get();
  return nullptr;
}

std::unique_ptr<Dialog> SupportManager::Take(int id) {
  for (auto it = dialogs_.begin(); it != dialogs_.end(); ++it) {
    if ((*it)->id == id) {
      auto d = std::move(*it);
      // Removes the slot left null by the move. Without it the next search would dereference that
      // null pointer. The iterator is invalid afterwards, hence the immediate return.
      dialogs_.erase(it);
      return d;
    }
  }
  return nullptr;
}

// The callback may open new dialogs or change the screen (which drops the stack), so the
// dialog is taken out of the stack while its callback runs; the net order seen from outside is
// count back, callback, removal.
void SupportManager::CloseAlert(int id) {
  Dialog* d = Find(id);
  // An unknown id is ignored, so a second press on the same button does not run the callback
  // twice.
  if (!d || (d->kind != DialogKind::Alert && d->kind != DialogKind::ScrollAlert)) return;
  auto owned = Take(id);
  owned->hold.Release();
  if (owned->callback) owned->callback();
  // Dialogs opened by the callback have already announced themselves; this call announces the
  // removal. It uses this object again, so a callback must not destroy the manager.
  Changed();
}

void SupportManager::SureConfirm(int id) {
  Dialog* d = Find(id);
  if (!d || d->kind != DialogKind::Confirm) return;
  auto owned = Take(id);
  owned->hold.Release();
  if (owned->sureCallback) owned->sureCallback();
  Changed();
}

void SupportManager::CancelConfirm(int id) {
  Dialog* d = Find(id);
  // Input dialogs are cancelled here as well; their sure button has its own path in SureInput,
  // because it carries the typed text.
  if (!d || (d->kind != DialogKind::Confirm && d->kind != DialogKind::InputConfirm)) return;
  auto owned = Take(id);
  owned->hold.Release();
  if (owned->cancelCallback) owned->cancelCallback();
  Changed();
}

void SupportManager::SureInput(int id, const std::string& typed) {
  Dialog* d = Find(id);
  if (!d || d->kind != DialogKind::InputConfirm) return;
  // The input dialog is not taken off the stack: the alert opens above it, and the player can type
  // again once that is closed. Only a text of length zero is refused, so a single space passes.
  if (typed.empty()) {
    SetAlert(source_ ? source_->Text(builtin::kEmptyInputTitle) : std::string(builtin::kEmptyInputTitle.zh),
             source_ ? source_->Text(builtin::kEmptyInputInfo) : std::string(builtin::kEmptyInputInfo.zh));
    return;
  }
  auto owned = Take(id);
  owned->hold.Release();
  if (owned->inputCallback) owned->inputCallback(typed);
  Changed();
}

// Adds the Answerable test, which the closing methods do not make themselves. True means the press
// reached an answerable dialog, even when SureInput then refused an empty text.
bool SupportManager::PressSure(int id, const std::string& typed) {
  Dialog* d = Find(id);
  if (!d || !Answerable(*d)) return false;
  switch (d->kind) {
    case DialogKind::Alert:
    case DialogKind::ScrollAlert: CloseAlert(id); break;
    case DialogKind::Confirm: SureConfirm(id); break;
    case DialogKind::InputConfirm: SureInput(id, typed); break;
  }
  return true;
}

bool SupportManager::PressCancel(int id) {
  Dialog* d = Find(id);
  if (!d || !Answerable(*d)) return false;
  // Alerts have no cancel button, so the press is reported as not handled.
  if (d->kind != DialogKind::Confirm && d->kind != DialogKind::InputConfirm) return false;
  CancelConfirm(id);
  return true;
}

bool SupportManager::PressBack() {
  Dialog* top = Top();
  if (!top) return false;
  // The press is swallowed while the top dialog cannot be answered yet. False would tell the
  // caller that no dialog is open.
  if (!Answerable(*top)) return true;
  if (top->kind == DialogKind::Alert || top->kind == DialogKind::ScrollAlert) {
    CloseAlert(top->id);
  } else {
    CancelConfirm(top->id);
  }
  return true;
}

void SupportManager::Advance(float dt) {
  // Written as a negation so that NaN is turned away too, along with zero and negative steps; ages
  // therefore never run backwards.
  if (!(dt > 0)) return;
  for (auto& d : dialogs_) d->age += dt;
}

void SupportManager::ShowNotice(const std::string& text, float seconds) {
  if (removed_) return;
  notices_.push_back(text);
  // A listener may add or remove listeners while it runs, which could invalidate the loop's
  // iterator on the live map. One removed during the round is still called from the copy.
  auto copy = noticeListeners_;
  for (auto& [token, l] : copy)
    if (l) l(text, seconds);
}

int SupportManager::AddNoticeListener(NoticeListener l) {
  // The counter is shared with the change listeners, so a token handed to the wrong remove method
  // finds nothing there and removes nobody else's listener.
  int token = nextListener_++;
  noticeListeners_.emplace(token, std::move(l));
  return token;
}

void SupportManager::RemoveNoticeListener(int token) { noticeListeners_.erase(token); }

void SupportManager::DropAll() {
  if (dialogs_.empty()) return;
  // The dialogs go without their callbacks being run, neither sure nor cancel.
  dialogs_.clear();
  Changed();
}

int SupportManager::AddChangeListener(Listener l) {
  int token = nextListener_++;
  listeners_.emplace(token, std::move(l));
  return token;
}

void SupportManager::RemoveChangeListener(int token) { listeners_.erase(token); }

void SupportManager::Changed() {
  if (listeners_.empty()) return;
  // Copied for the same reason as in ShowNotice: listeners may register or leave during the round.
  auto copy = listeners_;
  for (auto& [token, l] : copy)
    if (l) l();
}

// The base comes first: 2 and 8 give 3, up to rounding. Both must be positive and the base must
// not be 1, whose logarithm is 0.
float SupportManager::GetBaseLog(float x, float y) { return std::log(y) / std::log(x); }

namespace {
// Each table is split once; the generators then index the parts.
std::vector<std::string_view> Split(const char* text) {
  std::vector<std::string_view> parts;
  // The parts are views into this text, so it has to outlive them.
  std::string_view s(text);
  std::size_t start = 0;
  // The bound includes the end, so an empty text still yields one empty part and the generators
  // have an entry to pick. A trailing space likewise adds an empty last part.
  while (start <= s.size()) {
    std::size_t sp = s.find(' ', start);
    if (sp == std::string_view::npos) sp = s.size();
    parts.push_back(s.substr(start, sp - start));
    start = sp + 1;
  }
  return parts;
}
struct Tables {
  std::vector<std::string_view> surnames = Split(names::kSurnames);
  std::vector<std::string_view> male = Split(names::kMaleNames);
  std::vector<std::string_view> female = Split(names::kFemaleNames);
  std::vector<std::string_view> stems = Split(names::kCompanyStems);
  std::vector<std::string_view> endings = Split(names::kCompanyEndings);
};
const Tables& GetTables() {
  // Built on the first call and kept until the program ends, so the views and references handed
  // out stay valid between calls.
  static const Tables t;
  return t;
}
}  // namespace

// A sex of 0 is drawn and comes back as "1" or "2" in the result. Any value other than 0, 1 or 2
// gets the surname alone and is returned unchanged.
std::map<std::string, std::string> SupportManager::RandomName(const DayContext& ctx, int sex,
                                                              const std::string* family) {
  if (ctx.log.DebugEnabled()) ctx.log.Debug("Function call: RandomName");
  const Tables& t = GetTables();
  // "From 0 to count − 1" includes the last entry.
  int i = ctx.draws.Range(0, int(t.surnames.size()));
  // The surname is drawn even when family is given, so the number of draws does not depend on it.
  std::string name = family ? *family : std::string(t.surnames[std::size_t(i)]);
  const std::vector<std::string_view>* given = nullptr;
  if (sex == 2) {
    given = &t.female;
  } else if (sex == 1) {
    given = &t.male;
  } else if (sex == 0) {
    if (ctx.draws.Range(0, 2) == 1) {
      sex = 2;
      given = &t.female;
    } else {
      sex = 1;
      given = &t.male;
    }
  }
  if (given) {
    int j = ctx.draws.Range(0, int(given->size()));
    name += (*given)[std::size_t(j)];
  }
  std::map<std::string, std::string> result;
  result.emplace("name", std::move(name));
  result.emplace("sex", std::to_string(sex));
  return result;
}

std::string SupportManager::RandomCompanyName(const DayContext& ctx) {
  if (ctx.log.DebugEnabled()) ctx.log.Debug("Function call: RandomCompanyName");
  const Tables& t = GetTables();
  // Two statements fix the order of the draws; inside one sum the compiler could choose it.
  // Nothing compares the result with names in use, so two companies can share one.
  int a = ctx.draws.Range(0, int(t.stems.size()));
  int b = ctx.draws.Range(0, int(t.endings.size()));
  return std::string(t.stems[std::size_t(a)]) + std::string(t.endings[std::size_t(b)]);
}

}  // namespace qf
