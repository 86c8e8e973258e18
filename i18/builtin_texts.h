// Texts whose Chinese form is fixed in the code; the English table gives each its English form.
#pragma once

#include <string_view>

#include "i18/i18.h"

namespace qf::builtin {

// The title of a refusal or warning box: the marks in Chinese, words in English.
inline constexpr BuiltinText kRefusalTitle{"Alert.refusalTitle", "……"};

// Text input
inline constexpr BuiltinText kEmptyInputTitle{"Input.emptyTitle", "不能为空"};
// The body for the title above. A single text added to this header also needs its own line in
// kAll, which is written out by hand.
inline constexpr BuiltinText kEmptyInputInfo{"Input.emptyInfo", "请务必输入内容。"};

// Staff: resignation, the plea after a dismissal, the raise
inline constexpr BuiltinText kQuitTitle{"Employee.quitTitle", "主动离职"};
// {0} is the employee and {1} the subject of the closing clause, where a pronoun reads naturally.
// The 14 days are fixed wording, not an argument, so a change to the handover time has to be made
// here too.
inline constexpr BuiltinText kQuitInfo{
    "Employee.quitInfo", "　　员工{0}今天提出离职，并婉拒了人事部门的挽留。交接将于 14 天后完成，届时{1}将离开公司。"};
inline constexpr BuiltinText kPleaTitle{"Employee.pleaTitle", "私聊谈话"};
// The literal is split inside the last placeholder, but adjacent literals join at compile time, so
// the text holds a whole {2}. {0} is the employee, {1} the one who speaks, and {2} the amount the
// salary would drop. It ends in a question about withdrawing the dismissal, so it needs a box with
// two answers.
inline constexpr BuiltinText kPleaInfo{
    "Employee.pleaInfo",
    "　　员工{0}今天接到辞退书后，偷偷找HR谈话，{1}表示很希望留在我司，会在后续的日子里积极为公司做贡献，为此愿意自降{"
    "2}元薪资。你是否要作废辞退书？"};
inline constexpr BuiltinText kRaiseTitle{"Employee.raiseTitle", "加薪"};
// The arguments go in this order: the employee, the amount of the raise, then the subject of the
// thanks. With "5" as {1}, the quoted request reads as a raise of 5元.
inline constexpr BuiltinText kRaiseInfo{"Employee.raiseInfo",
                                        "　　经过HR部门慎重考察和建议，你签发了“对{0}加薪{1}元”的申请，{2}"
                                        "开心地表示：很感谢公司的栽培和你的关注，希望再接再厉，与公司共创新的辉煌。"};
// This and kShe are bare pronouns, fit to be put in place of an argument inside a longer sentence.
inline constexpr BuiltinText kHe{"Employee.he", "他"};
inline constexpr BuiltinText kShe{"Employee.she", "她"};

// Settings panel: the account line, the login form and the cloud save
inline constexpr BuiltinText kGuestName{"Config.guestName", "佚名"};
// A neutral heading, a plain reminder, so it suits good and bad news alike.
inline constexpr BuiltinText kCloudTitle{"Config.cloudTitle", "提醒"};
inline constexpr BuiltinText kUploadDone{"Config.uploadDone", "存档上传成功"};
inline constexpr BuiltinText kUploadFailed{"Config.uploadFailed", "存档上传失败"};
// The wording tells the player that the downloaded save is loaded from the title screen, not at
// once. It must change if that step does.
inline constexpr BuiltinText kDownloadDone{"Config.downloadDone", "云存档已下载，返回首页即可加载云存档"};
inline constexpr BuiltinText kDownloadFailedTitle{"Config.downloadFailedTitle", "载入失败"};
// Names one cause, that the server holds no save uploaded by this player, so it fits that case and
// not a broken connection.
inline constexpr BuiltinText kDownloadFailedInfo{"Config.downloadFailedInfo", "服务端没有您上传的存档。"};

// Server replies screened for every request
inline constexpr BuiltinText kRepeatedTitle{"Online.repeatedTitle", "重复请求"};
inline constexpr BuiltinText kSignedOutTitle{"Online.signedOutTitle", "登录失效"};
// Sends the player to the settings screen to log in, so it depends on the login form staying
// there.
inline constexpr BuiltinText kSignedOutInfo{"Online.signedOutInfo", "朋友，快去登录（在游戏的配置界面）！"};
// A title alone: it says only that something is wrong, and the reason has to come from the body of
// the box.
inline constexpr BuiltinText kRefusedTitle{"Online.refusedTitle", "有点问题"};
inline constexpr BuiltinText kOutdatedTitle{"Online.outdatedTitle", "版本已过期"};
// {0} is the place to download the newest version from. If no argument is passed, FormatText
// leaves the characters {0} in the sentence.
inline constexpr BuiltinText kOutdatedInfo{"Online.outdatedInfo", "朋友，快去{0}下载最新版吧。"};
// The Chinese form is itself in Latin letters, so finding no Chinese characters in it is no sign
// of a lost translation.
inline constexpr BuiltinText kFailureTitle{"Online.failureTitle", "Booooooom!"};
// {0} follows the words for a faulty reply and {1} stands in a paragraph of its own after a blank
// line. The last line asks the player to send a screenshot, so both arguments should be worth
// reading in one.
inline constexpr BuiltinText kFailureInfo{"Online.failureInfo", "返回有误：{0}\n\n{1}\n请截图告知程序猿"};

// The server's own refusals as it words them; shown in English from the English table.
inline constexpr BuiltinText kServerReasons[] = {
    {"Server.badRequest", "请求格式有误。"},
    {"Server.unauthorized", "登录已失效，请重新登录。"},
    {"Server.outdated", "游戏版本太旧了，请更新到最新版本。"},
    {"Server.internal", "服务器出了点问题，请稍后再试。"},
    {"Server.busy", "服务器正忙，请稍后再试。"},
    {"Server.badEmail", "邮箱格式不正确。"},
    {"Server.emailTaken", "这个邮箱已经注册过了，请直接登录。"},
    {"Server.passwordMismatch", "两次输入的密码不一致。"},
    {"Server.weakPassword", "密码太弱了：至少 8 个字符，且不能是常见密码。"},
    {"Server.weakShort", "密码太弱了：至少要 8 个字符。"},
    {"Server.weakRepeated", "密码太弱了：不能只是一个字符的重复，也不能是回文。"},
    {"Server.weakCommon", "密码太弱了：这是常见密码，或由字典里的单词稍加变化而来。"},
    {"Server.weakSimple", "密码太弱了：太简单、太有规律（如连续的数字或字母）。"},
    {"Server.weakFewDifferent", "密码太弱了：用到的不同字符太少。"},
    {"Server.weakGuessable", "密码太弱了：太容易被猜到，请换一个更长、更少见的。"},
    {"Server.longPassword", "密码太长了，最多 128 个字符。"},
    {"Server.badName", "昵称不能为空，最多 32 个字，且不能含控制字符。"},
    {"Server.wrongLogin", "邮箱或密码错误。"},
    {"Server.tooManyAttempts", "尝试次数太多了，请过一会儿再试。"},
    {"Server.notEnoughPoints", "积分不够，看几个广告再来吧。"},
    {"Server.unknownItem", "没有这件商品。"},
    {"Server.badSave", "存档内容无效，没有保存。"},
    {"Server.saveTooLarge", "存档太大了，没有保存。"},
    {"Server.adLimit", "今天的广告次数已经用完了，明天再来吧。"},
    {"Server.notFound", "没有这个接口。"},
    {"Server.method", "不支持这种请求方法。"},
    {"Server.tooLarge", "请求内容太大了。"},
    {"Server.wrongPassword", "密码错误。"},
    {"Server.samePassword", "新密码不能和原密码相同。"},
    {"Server.badSignature", "奖励回调的签名无效。"},
    {"Server.staleCallback", "奖励回调已过期。"},
    {"Server.duplicateReward", "这次广告奖励已经发放过了。"},
    {"Server.unknownUser", "奖励对应的账号不存在。"},
    {"Server.unknownSlot", "没有这个广告位。"},
    {"Server.unknownImpression", "没有这条广告。"},
    {"Server.impressionClosed", "这条广告已经结束了。"},
    {"Server.impressionEarly", "广告还没有播放完。"},
    {"Server.impressionExpired", "这条广告已经过期了，请重新加载。"},
    {"Server.tooManyRequests", "请求太频繁了，请稍后再试。"},
    {"Server.accountBusy", "这个账号最近的登录尝试太多了，请过几秒再试。"},
};

// The stand-in ad network's sample creatives (title, then advertiser) as it sends them.
inline constexpr BuiltinText kAdCreatives[] = {
    {"Ad.creative1Title", "山间清茶，一口回甘"}, {"Ad.creative1Advertiser", "云岭茶舍"},
    {"Ad.creative2Title", "周末露营装备五折起"}, {"Ad.creative2Advertiser", "远山户外"},
    {"Ad.creative3Title", "新手也能做的家常菜"}, {"Ad.creative3Advertiser", "灶台小馆"},
    {"Ad.creative4Title", "像素冒险，今夏上线"}, {"Ad.creative4Advertiser", "星火游戏工作室"},
    {"Ad.creative5Title", "早起跑步，打卡有礼"}, {"Ad.creative5Advertiser", "晨跑俱乐部"},
    {"Ad.creative6Title", "手工面包，每日现烤"}, {"Ad.creative6Advertiser", "麦田烘焙"},
};

// Every text above, for the table checks.
inline constexpr const BuiltinText* kAll[] = {
    &kRefusalTitle,
    &kEmptyInputTitle,
    &kEmptyInputInfo,
    &kQuitTitle,
    &kQuitInfo,
    &kPleaTitle,
    &kPleaInfo,
    &kRaiseTitle,
    &kRaiseInfo,
    &kHe,
    &kShe,
    &kGuestName,
    &kCloudTitle,
    &kUploadDone,
    &kUploadFailed,
    &kDownloadDone,
    &kDownloadFailedTitle,
    &kDownloadFailedInfo,
    &kRepeatedTitle,
    &kSignedOutTitle,
    &kSignedOutInfo,
    &kRefusedTitle,
    &kOutdatedTitle,
    &kOutdatedInfo,
    &kFailureTitle,
    &kFailureInfo,
};

}  // namespace qf::builtin
