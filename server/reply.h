// What a route answers, and the one shape of every error reply: {"message": "…"}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qf::server {

struct Reply {
  unsigned status = 200;
  std::string body;
  std::string_view contentType = "application/json";
  std::int64_t account = 0;  ///< the account the request acted for, for the access log only
  int retryAfter = 0;        ///< seconds, sent as Retry-After when above 0 (429 and 503)
};

Reply JsonReply(const nlohmann::ordered_json& body, unsigned status = 200);
Reply TextReply(std::string body, std::string_view contentType = "text/plain; charset=utf-8");
// A JSON body already written (a wire record).
Reply JsonTextReply(std::string body, unsigned status = 200);
// Every refusal and error: the status with {"message": text}.
Reply ErrorReply(unsigned status, std::string_view message);
// 503 with Retry-After: the request is shed at once (the server is overloaded or its database out
// of reach), and the client may try again after that many seconds.
Reply Busy(int retryAfterSeconds = 1);

// The player-facing texts of the refusals.
namespace msg {
inline constexpr std::string_view kBadRequest = "请求格式有误。";
inline constexpr std::string_view kNotFound = "没有这个接口。";
inline constexpr std::string_view kMethod = "不支持这种请求方法。";
inline constexpr std::string_view kTooLarge = "请求内容太大了。";
inline constexpr std::string_view kUnauthorized = "登录已失效，请重新登录。";
inline constexpr std::string_view kOutdated = "游戏版本太旧了，请更新到最新版本。";
inline constexpr std::string_view kInternal = "服务器出了点问题，请稍后再试。";
inline constexpr std::string_view kBusy = "服务器正忙，请稍后再试。";
inline constexpr std::string_view kTooManyRequests = "请求太频繁了，请稍后再试。";
inline constexpr std::string_view kBadEmail = "邮箱格式不正确。";
inline constexpr std::string_view kEmailTaken = "这个邮箱已经注册过了，请直接登录。";
inline constexpr std::string_view kPasswordMismatch = "两次输入的密码不一致。";
// A weak password's refusal says why.
inline constexpr std::string_view kWeakShort = "密码太弱了：至少要 8 个字符。";
inline constexpr std::string_view kWeakRepeated = "密码太弱了：不能只是一个字符的重复，也不能是回文。";
inline constexpr std::string_view kWeakCommon = "密码太弱了：这是常见密码，或由字典里的单词稍加变化而来。";
inline constexpr std::string_view kWeakSimple = "密码太弱了：太简单、太有规律（如连续的数字或字母）。";
inline constexpr std::string_view kWeakFewDifferent = "密码太弱了：用到的不同字符太少。";
inline constexpr std::string_view kWeakGuessable = "密码太弱了：太容易被猜到，请换一个更长、更少见的。";
inline constexpr std::string_view kLongPassword = "密码太长了，最多 128 个字符。";
inline constexpr std::string_view kBadName = "昵称不能为空，最多 32 个字，且不能含控制字符。";
inline constexpr std::string_view kWrongLogin = "邮箱或密码错误。";
inline constexpr std::string_view kTooManyAttempts = "尝试次数太多了，请过一会儿再试。";
inline constexpr std::string_view kNotEnoughPoints = "积分不够，看几个广告再来吧。";
inline constexpr std::string_view kUnknownItem = "没有这件商品。";
inline constexpr std::string_view kBadSave = "存档内容无效，没有保存。";
inline constexpr std::string_view kSaveTooLarge = "存档太大了，没有保存。";
inline constexpr std::string_view kAdLimit = "今天的广告次数已经用完了，明天再来吧。";
inline constexpr std::string_view kBadSignature = "奖励回调的签名无效。";
inline constexpr std::string_view kStaleCallback = "奖励回调已过期。";
inline constexpr std::string_view kDuplicateReward = "这次广告奖励已经发放过了。";
inline constexpr std::string_view kUnknownUser = "奖励对应的账号不存在。";
inline constexpr std::string_view kUnknownSlot = "没有这个广告位。";
inline constexpr std::string_view kUnknownImpression = "没有这条广告。";
inline constexpr std::string_view kImpressionClosed = "这条广告已经结束了。";
inline constexpr std::string_view kImpressionEarly = "广告还没有播放完。";
inline constexpr std::string_view kImpressionExpired = "这条广告已经过期了，请重新加载。";
inline constexpr std::string_view kWrongPassword = "密码错误。";
inline constexpr std::string_view kSamePassword = "新密码不能和原密码相同。";
inline constexpr std::string_view kAccountBusy = "这个账号最近的登录尝试太多了，请过几秒再试。";
}  // namespace msg

}  // namespace qf::server
