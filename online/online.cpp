// Building requests and screening their replies.
#include "online/online.h"

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/builtin_texts.h"
#include "i18/format.h"
#include "online/api_records.h"
#include "platform/log.h"

namespace qf {

// Builds unsent requests that share the same headers and limits, and sorts finished ones into
// usable replies and failures. The site address, token and version are read from the shared
// DataManager at the moment of the call, so a later sign-in changes only requests built after it.
// A caller passes the finished result to UseHttpMiddleware and goes on only when that returns
// true. URLs, errors and bodies pass through RedactSecrets before they are logged, and a 401
// clears the same token that HttpRequest puts into the Authorization header.
PreparedRequest Online::HttpRequest(const std::string& URI, const std::string& method, const Form* form) const {
  PreparedRequest r;
  r.method = method;
  r.url = dm_.config.siteURL + URI;
  dm_.log().Debug(RedactSecrets(r.url));
  if (form) {
    if (method == "POST" || method == "PUT") {
      r.body = FormEncode(*form);
      r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    } else {
      dm_.log().Error(method + "方法不适合添加 Form 表单");
    }
  }
  r.useHttpContinue = false;
  r.redirectLimit = 0;
  r.timeLimitMs = timeLimitMs_;
  r.headers.emplace_back("Accept", "application/json");
  r.headers.emplace_back("Authorization", "Bearer " + dm_.config.userToken);
  r.headers.emplace_back("v", std::to_string(dm_.nowVer));
  return r;
}

bool Online::UseHttpMiddleware(const HttpResult& request) {
  const std::string& E = request.error;
  const std::string& B = request.body;
  Log& log = dm_.log();
  log.Debug(RedactSecrets(E));
  log.Debug(RedactSecrets(B));
  // Both parts must hold: a result that is not done counts as a failure whatever its outcome says.
  if (request.done && request.outcome != HttpOutcome::ConnectionError && request.outcome != HttpOutcome::HttpError &&
      request.outcome != HttpOutcome::InProgress) {
    return true;
  }
  SupportManager* sm = dm_.dialogs();
  // Without a dialogs object the failure shows up in the log alone, and the caller still gets
  // false.
  auto alert = [sm](const std::string& title, const std::string& info) {
    if (sm) sm->SetAlert(title, info);
  };
  auto text = [this](const BuiltinText& t) { return dm_.Text(t); };
  // The server's reason (in the player's language when it is one the game knows), or (for a body
  // that carries none) the error text itself.
  auto reason = [&] {
    // The message must equal a known Chinese text as a whole to be translated; one that differs by
    // a character is shown as the server sent it.
    auto m = DecodeForbiddenMessage(B);
    if (!m) return E;
    for (const BuiltinText& known : builtin::kServerReasons)
      if (m->message == known.zh) return text(known);
    return m->message;
  };
  // The codes are looked for in the error text, not in request.status, and the first match wins,
  // so the order of these branches matters.
  if (E.find("201") != std::string::npos) {
    log.Debug("201 中间件拦截：" + RedactSecrets(E));
    alert(text(builtin::kRepeatedTitle), reason());
  } else if (E.find("401") != std::string::npos) {
    ConfigData& c = dm_.config;
    // The account fields are cleared together, so that no name or point balance stays behind
    // without a token.
    c.userToken.clear();
    c.username.clear();
    c.email.clear();
    c.point = 0;
    c.userID = 0;
    dm_.SaveConfig(false);
    alert(text(builtin::kSignedOutTitle), text(builtin::kSignedOutInfo));
  } else if (E.find("403") != std::string::npos) {
    log.Debug("403 中间件拦截：" + RedactSecrets(E));
    alert(text(builtin::kRefusedTitle), reason());
  } else if (E.find("426") != std::string::npos) {
    log.Debug("426 中间件拦截：" + RedactSecrets(E));
    alert(text(builtin::kOutdatedTitle), Format(text(builtin::kOutdatedInfo), dm_.nowChannel));
  } else if (request.done && request.outcome == HttpOutcome::ConnectionError && request.status == 0) {
    // No answer at all (the server unreachable or refusing, out of time, its certificate not
    // trusted): nothing for the player to screenshot. The reason stays in the log.
    log.Error("无法连接服务器：" + RedactSecrets(E));
    const I18* texts = dm_.i18.get();
    alert(texts ? texts->GetText("Online.unreachableTitle") : std::string(),
          texts ? texts->GetText("Online.unreachableInfo") : std::string());
  } else {
    alert(text(builtin::kFailureTitle), Format(text(builtin::kFailureInfo), E, RedactSecrets(B)));
  }
  return false;
}

}  // namespace qf
