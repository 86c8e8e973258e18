// The dialog service (the state of every open dialog; the window only draws it) and the name generators.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qf {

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
  std::function<void()> callback;                          // Alert close
  std::function<void()> sureCallback;                      // Confirm sure
  std::function<void()> cancelCallback;                    // Confirm / InputConfirm cancel
  std::function<void(const std::string&)> inputCallback;   // InputConfirm sure
};

class SupportManager {
 public:
  // Per thread, like DataManager::instance.
  static constinit inline thread_local SupportManager* instance = nullptr;

  SupportManager();
  ~SupportManager();
  SupportManager(const SupportManager&) = delete;
  SupportManager& operator=(const SupportManager&) = delete;
  bool removed() const { return removed_; }

  void SetAlert(const std::string& titleText, const std::string& infoText, std::function<void()> callback = {});
  void SetScrollAlert(const std::string& titleText, const std::string& infoText,
                      std::function<void()> callback = {});
  void SetConfirm(const std::string& titleText, const std::string& infoText, std::function<void()> sureCallback,
                  std::function<void()> cancelCallback = {});
  void SetInputConfirm(const std::string& titleText, const std::string& infoText,
                       std::function<void(const std::string&)> sureCallback, std::function<void()> cancelCallback,
                       const std::string& placeholderText = "Main.inputTip",
                       const std::string& cancelText = "Main.cancelButton",
                       const std::string& sureText = "Main.sureButton");

  // Buttons. Each gives back the dialog's pause count first, then runs its callback, then removes it.
  // Unknown ids (a dialog already gone) are ignored.
  void CloseAlert(int id);
  void SureConfirm(int id);
  void CancelConfirm(int id);
  void SureInput(int id, const std::string& typed);  // refuses the empty string with a message box
  void CancelInput(int id) { CancelConfirm(id); }

  // Open dialogs, bottom first; the last one is on top.
  const std::vector<std::unique_ptr<Dialog>>& Dialogs() const { return dialogs_; }
  Dialog* Top() const { return dialogs_.empty() ? nullptr : dialogs_.back().get(); }
  Dialog* Find(int id) const;
  // A screen change: drops every dialog without callbacks or pause changes.
  void DropAll();

  // The window redraws the dialog layer when this fires (after every open or close).
  using Listener = std::function<void()>;
  int AddChangeListener(Listener l);
  void RemoveChangeListener(int token);

  static float GetBaseLog(float x, float y);

  // Names (random, from the built-in tables).
  std::map<std::string, std::string> RandomName(int sex, const std::string* family);
  std::string RandomCompanyName();

 private:
  Dialog& Open(DialogKind kind, const std::string& title, const std::string& info);
  std::unique_ptr<Dialog> Take(int id);
  void Changed();

  bool removed_ = false;
  int nextId_ = 1;
  std::vector<std::unique_ptr<Dialog>> dialogs_;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
};

}  // namespace qf
