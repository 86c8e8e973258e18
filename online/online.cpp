// Building requests and screening their replies.
#include "online/online.h"

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "online/api_records.h"
#include "platform/log.h"

namespace qf {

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
  if (request.done && request.outcome != HttpOutcome::ConnectionError && request.outcome != HttpOutcome::HttpError &&
      request.outcome != HttpOutcome::InProgress) {
    return true;
  }
  SupportManager* sm = SupportManager::instance;
  auto alert = [sm](const std::string& title, const std::string& info) {
    if (sm) sm->SetAlert(title, info);
  };
  // The server's reason, or (for a body that carries none) the error text itself.
  auto reason = [&] {
    auto m = DecodeForbiddenMessage(B);
    return m ? m->message : E;
  };
  if (E.find("201") != std::string::npos) {
    log.Debug("201 中间件拦截：" + RedactSecrets(E));
    alert("重复请求", reason());
  } else if (E.find("401") != std::string::npos) {
    ConfigData& c = dm_.config;
    c.userToken.clear();
    c.username.clear();
    c.point = 0;
    c.userID = 0;
    dm_.SaveConfig(false);
    alert("登录失效", "朋友，快去登录（在游戏的配置界面）！");
  } else if (E.find("403") != std::string::npos) {
    log.Debug("403 中间件拦截：" + RedactSecrets(E));
    alert("有点问题", reason());
  } else if (E.find("426") != std::string::npos) {
    log.Debug("426 中间件拦截：" + RedactSecrets(E));
    alert("版本已过期", "朋友，快去" + dm_.nowChannel + "下载最新版吧。");
  } else {
    alert("Booooooom!", "返回有误：" + E + "\n\n" + RedactSecrets(B) + "\n请截图告知程序猿");
  }
  return false;
}

}  // namespace qf
