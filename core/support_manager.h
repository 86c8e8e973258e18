// The dialog service (the state of every open dialog; the window only draws it) and the name generators.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/answer_source.h"
#include "core/clock_hold.h"

namespace qf {

struct DayContext;

enum class DialogKind { Alert, ScrollAlert, Confirm, InputConfirm };

// One open dialog. Captions and the placeholder are already resolved to text.
struct Dialog {
  int id = 0;
  DialogKind kind = DialogKind::Alert;
  std::string title;
  std::string info;
  std::string placeholder;
  std::string cancel;
  std::string sure;
  std::function<void()> callback;                         // Alert close
  std::function<void()> sureCallback;                     // Confirm sure
  std::function<void()> cancelCallback;                   // Confirm / InputConfirm cancel
  std::function<void(const std::string&)> inputCallback;  // InputConfirm sure
  // A side-by-side comparison drawn under the text (a Confirm only): two column headings, then
  // rows of label, left value, right value. Empty for every other dialog.
  std::array<std::string, 2> columns;
  std::vector<std::array<std::string, 3>> rows;
  // A confirmation whose sure destroys something (a dismissal, a deleted account, a replaced
  // game): Cancel is its default answer, the one Enter gives unless the sure button has the focus.
  bool destructive = false;
  float age = 0.0f;  // seconds on screen, counted by frame time
  ClockHold hold;    // the clock stands while the dialog is open
};

class SupportManager {
 public:
  // Per thread, like the game's owner: the simulator plays lives on several threads.
  static constinit inline thread_local SupportManager* instance = nullptr;

  SupportManager();
  ~SupportManager();
  SupportManager(const SupportManager&) = delete;
  SupportManager& operator=(const SupportManager&) = delete;
  bool removed() const { return removed_; }

  // The game's owner sets itself here once (and takes itself away when it goes): it holds the clock
  // for every open dialog, gives the captions their texts and answers the game-bound dialogs below.
  // Without one, dialogs hold no clock, captions stay empty and game-bound answers are dropped.
  void SetAnswerSource(AnswerSource* source) { source_ = source; }
  AnswerSource* answerSource() const { return source_; }

  // Dialogs that belong to the game in play. The stack notes the game's generation when the dialog
  // opens; when it is answered, the answer is handed a fresh context of the game in play, and it is
  // dropped instead when that game has been replaced or left meanwhile (the answer would otherwise
  // land on another game). Texts, captions and every other rule are those of the plain forms.
  using GameAnswer = std::function<void(const DayContext&)>;
  using GameInputAnswer = std::function<void(const DayContext&, const std::string&)>;
  void SetAlertForGame(const std::string& titleText, const std::string& infoText, GameAnswer close);
  void SetConfirmForGame(const std::string& titleText, const std::string& infoText, GameAnswer sure,
                         GameAnswer cancel = {});
  void SetConfirmForGame(const std::string& titleText, const std::string& infoText, const std::string& cancelKey,
                         const std::string& sureKey, GameAnswer sure, GameAnswer cancel = {});
  void SetInputConfirmForGame(const std::string& titleText, const std::string& infoText, GameInputAnswer sure,
                              GameAnswer cancel, const std::string& placeholderText = "Main.inputTip",
                              const std::string& cancelText = "Main.cancelButton",
                              const std::string& sureText = "Main.sureButton");
  void SetDestructiveConfirmForGame(const std::string& titleText, const std::string& infoText,
                                    const std::string& sureText, GameAnswer sure, GameAnswer cancel = {});
  void SetCompareForGame(const std::string& titleText, const std::string& infoText, std::array<std::string, 2> columns,
                         std::vector<std::array<std::string, 3>> rows, const std::string& cancelText,
                         const std::string& sureText, GameAnswer sure, GameAnswer cancel = {},
                         bool destructive = false);

  // Dialogs that belong to no game (the title screen, the settings, the account): the answer runs
  // whatever game is in play by then.
  void SetAlert(const std::string& titleText, const std::string& infoText, std::function<void()> callback = {});
  void SetScrollAlert(const std::string& titleText, const std::string& infoText, std::function<void()> callback = {});
  void SetConfirm(const std::string& titleText, const std::string& infoText, std::function<void()> sureCallback,
                  std::function<void()> cancelCallback = {});
  // A Confirm whose buttons say what they do: the captions of the keys `cancelKey` and `sureKey`.
  void SetConfirm(const std::string& titleText, const std::string& infoText, const std::string& cancelKey,
                  const std::string& sureKey, std::function<void()> sureCallback,
                  std::function<void()> cancelCallback = {});
  void SetInputConfirm(const std::string& titleText, const std::string& infoText,
                       std::function<void(const std::string&)> sureCallback, std::function<void()> cancelCallback,
                       const std::string& placeholderText = "Main.inputTip",
                       const std::string& cancelText = "Main.cancelButton",
                       const std::string& sureText = "Main.sureButton");
  // A Confirm whose sure destroys something, captioned `sureText` (already text); Cancel is its default.
  void SetDestructiveConfirm(const std::string& titleText, const std::string& infoText, const std::string& sureText,
                             std::function<void()> sureCallback, std::function<void()> cancelCallback = {});
  // A Confirm with a side-by-side table; cancel and sure carry the given captions (already text).
  void SetCompare(const std::string& titleText, const std::string& infoText, std::array<std::string, 2> columns,
                  std::vector<std::array<std::string, 3>> rows, const std::string& cancelText,
                  const std::string& sureText, std::function<void()> sureCallback,
                  std::function<void()> cancelCallback = {}, bool destructive = false);

  // Buttons. Each gives back the dialog's clock hold first, then runs its callback, then removes it.
  // Unknown ids (a dialog already gone) are ignored.
  void CloseAlert(int id);
  void SureConfirm(int id);
  void CancelConfirm(int id);
  void SureInput(int id, const std::string& typed);  // refuses the empty string with a message box
  void CancelInput(int id) { CancelConfirm(id); }

  // The player's presses. A dialog that has just appeared ignores them for its first
  // kAnswerDelay seconds, so a tap aimed at what lay beneath it is not taken as its answer.
  // Each returns whether the press was taken.
  static constexpr float kAnswerDelay = 0.3f;
  bool PressSure(int id, const std::string& typed = {});
  bool PressCancel(int id);
  // The back key with a dialog open: the top dialog's cancel (or an alert's close). Returns false
  // when no dialog is open, so the key may do its own work; true when a dialog took (or, being
  // too new, swallowed) it.
  bool PressBack();
  bool Answerable(const Dialog& d) const { return d.age >= kAnswerDelay; }
  // Frame time: ages the open dialogs.
  void Advance(float dt);

  // Short notices that need no answer (they fade by themselves), drawn by the window.
  using NoticeListener = std::function<void(const std::string& text, float seconds)>;
  void ShowNotice(const std::string& text, float seconds);
  int AddNoticeListener(NoticeListener l);
  void RemoveNoticeListener(int token);
  const std::vector<std::string>& notices() const { return notices_; }  // every notice shown, oldest first

  // Open dialogs, bottom first; the last one is on top.
  const std::vector<std::unique_ptr<Dialog>>& Dialogs() const { return dialogs_; }
  Dialog* Top() const { return dialogs_.empty() ? nullptr : dialogs_.back().get(); }
  Dialog* Find(int id) const;
  // A screen change: drops every dialog (their holds go with them) without callbacks.
  void DropAll();

  // The window redraws the dialog layer when this fires (after every open or close).
  using Listener = std::function<void()>;
  int AddChangeListener(Listener l);
  void RemoveChangeListener(int token);

  static float GetBaseLog(float x, float y);

  // Names (random, from the built-in tables).
  std::map<std::string, std::string> RandomName(const DayContext& ctx, int sex, const std::string* family);
  std::string RandomCompanyName(const DayContext& ctx);

 private:
  Dialog& Open(DialogKind kind, const std::string& title, const std::string& info);
  std::string Caption(const std::string& key) const;
  // A game-bound answer as a plain one: bound to the generation in play now.
  std::function<void()> BindToGame(GameAnswer answer) const;
  std::function<void(const std::string&)> BindToGame(GameInputAnswer answer) const;
  // The context an answer bound to `generation` is handed: none when that game is no longer in play.
  std::optional<DayContext> ContextFor(std::uint64_t generation) const;
  std::unique_ptr<Dialog> Take(int id);
  void Changed();

  bool removed_ = false;
  AnswerSource* source_ = nullptr;
  int nextId_ = 1;
  std::vector<std::unique_ptr<Dialog>> dialogs_;
  std::map<int, Listener> listeners_;
  std::map<int, NoticeListener> noticeListeners_;
  std::vector<std::string> notices_;
  int nextListener_ = 1;
};

}  // namespace qf
