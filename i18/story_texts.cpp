// The prose of the endings and the birthday messages of the founder's life.
#include "i18/story_texts.h"

namespace qf::story {
namespace {

// Paragraphs open with two ideographic spaces; later paragraphs follow a line feed.

constexpr BuiltinText kBankruptcy{
    "Story.bankruptcy",
    "　　故事结束了，尽管你积极改变现状，四处奔走筹措资金，一次次削减开支、彻夜修改方案，"
    "但{0}公司仍未改变破产的命运，最终，它估值为{1}，你作为它的创始人，陪伴它度过了{2}个春秋。"};

// The three old-age endings grow more aware of the loop as lives repeat.
constexpr BuiltinText kOldAge1{
    "Story.oldAge1",
    "　　故事结束了，你的生命走到了尽头。重症监护室里，仪器的滴答声规律而遥远，你却出奇地平静。"
    "你想起二十出头时租下的那间小办公室，想起第一位推门进来的员工，想起第一笔收入到账时的手足无措，"
    "想起为了一份报表熬到天亮的夜晚，也想起那年生日父母寄来的红包和家乡特产。"
    "一生的画面缓缓流过，像一条终于汇入大海的河。意识渐渐模糊的时候，你听见床边传来一声陌生的叹息，"
    "轻得像窗外的风。你想转过头去看看是谁，最后一丝光亮却已经熄灭了。"
    "{0}公司最终估值为{1}，你作为它的创始人，陪伴它度过了{2}个春秋。"};

constexpr BuiltinText kOldAge2{
    "Story.oldAge2",
    "　　故事结束了，你的生命走到了尽头。又是这间重症监护室，又是这样规律的滴答声——"
    "你不明白自己为什么会想到一个“又”字。你平静地回忆这一生：那间小小的办公室，第一位员工，"
    "第一笔收入，一个个不眠的夜晚……每一幕都清晰得过分，不像回忆，倒像重温，"
    "你甚至能抢先想起下一幕的细节。一种强烈的感觉攫住了你：这一切，你已经经历过了，而且不止一次。"
    "床边又传来那声叹息，陌生，却仿佛在哪里听过。你还没来得及想明白，最后一丝光亮便熄灭了。"
    "{0}公司最终估值为{1}，你作为它的创始人，陪伴它度过了{2}个春秋。"};

constexpr BuiltinText kOldAge3{
    "Story.oldAge3",
    "　　故事结束了，你的生命走到了尽头。你躺在重症监护室里，像从前许多次那样开始回忆这一生。"
    "可回忆才走到一半，你忽然睁开了眼睛——床边坐着一个人。你看不清那人的脸，"
    "只觉得对方已经在那里坐了很久很久，久到你每一次离去，那人都在。你张了张嘴，想问那人是谁，"
    "想问这一切为什么一再重来，却发不出一点声音。那人静静地望着你，轻轻叹了一口气。"
    "这声叹息，你再熟悉不过了。光亮一点一点褪去，你沉入了无边的黑暗。"
    "{0}公司最终估值为{1}，你作为它的创始人，陪伴它度过了{2}个春秋。"};

// The way out of the loop: the founder chooses where to die.
constexpr BuiltinText kEscape{
    "Story.escape",
    "　　今天你忽然感觉自己大限将至。没有病痛，也没有预兆，只是清晨醒来，"
    "看着窗帘缝里透进来的光，你清楚地知道：就是今天了。\n"
    "　　你想起那一声声叹息，想起重症监护室里冰冷的灯光和规律的滴答声。每一次，你都在那里闭上眼睛；"
    "每一次，又从头来过，长大、创业、老去，再躺回那张病床。而你隐约记得，在最后那一刻，"
    "病房里其实空无一人，只有仪器在响。你不想再回到那里了。\n"
    "　　你独自出了门，没有告诉任何人。穿过早已变了模样的街道，你来到城郊那座老桥下。"
    "小时候，你常在这里躲雨、打水漂，对着桥洞大喊，听自己的回声一圈圈荡开。桥墩上的青苔还在，"
    "河水依旧不紧不慢地流。你靠着桥墩坐下，风从桥洞穿过，带着童年的气味。这一次，身边没有仪器，"
    "也没有叹息。你闭上眼睛，像小时候玩累了那样沉沉睡去，再也没有醒来，也再没有从头开始——"
    "那无尽的轮回，终于在这座老桥下停了下来。\n"
    "　　{0}公司最终估值为{1}，你作为它的创始人，陪伴它度过了{2}个春秋。"};

constexpr BuiltinText kBirthday60{
    "Story.birthday60",
    "　　生日到了，又老了一岁。\n"
    "　　镜子里的人两鬓斑白，眼角的皱纹一年比一年深，像是岁月一笔一笔刻上去的。你常常记不清昨天吃过什么，"
    "却能清楚地想起几十年前第一次签下广告合同时手心里的汗。身体慢了下来，心也跟着慢了下来，"
    "许多当年放不下的事，如今想来不过一笑。\n"
    "　　窗外的树叶黄了又绿，绿了又黄。年轻的员工一批批进来，又一批批离开，像当年的你一样满怀热血。"
    "生老病死，花开花落，世间万物都在轮回里来来去去。你忽然觉得这并不可怕——只要每一圈，都认真地活过。"};

constexpr BuiltinText kBirthdayLater{"Story.birthdayLater", "　　生日到了，祝自己生日快乐吧。"};

constexpr BuiltinText kBirthday38{
    "Story.birthday38",
    "　　生日到了，生活还在继续。\n"
    "　　这些年你见过太多：合作方翻脸不认账，对手在背后使绊子，流量可以造假，好评可以买卖；"
    "有人一夜暴富，也有人一夜之间失去一切。这个世界并不像年少时想象的那样黑白分明，"
    "灰色的地带远比你以为的宽广。\n"
    "　　可你已经不再愤怒，也不再惊慌。你学会了看清，也学会了放下；学会了在规则里做事，"
    "也守住了自己的底线。日子照旧一天天过去，你端起茶杯，心里出奇地安定。"};

constexpr BuiltinText kBirthday25{
    "Story.birthday25",
    "　　生日到了，又长大了一岁。\n"
    "　　二十五岁，你渐渐明白，人生的起跑线从来不在同一个地方。有人生来就站在终点附近，"
    "一顿饭就能拿下你跑断腿也谈不来的合同；有人拼尽全力，也只是为了不被落下。\n"
    "　　你不再抱怨命运不公，因为抱怨换不来一分钱的广告费。你把那份不甘心折好，放进口袋，"
    "第二天照样早早出门。这个社会不会因为你的努力就变得公平，但努力至少能让你离想去的地方更近一点。"};

constexpr BuiltinText kBirthdayGift{"Story.birthdayGift",
                                    "　　生日到了，虽然父母已经年迈，但还是给你提前寄来了一个生日红包和一些家乡特产，"
                                    "这份心意令你感到温暖。（收到 1000 元现金）"};

}  // namespace

BuiltinText Bankruptcy() { return kBankruptcy; }

BuiltinText OldAge(int which) {
  // Out-of-range numbers fall to the nearest ending rather than showing an empty box.
  if (which <= 1) return kOldAge1;
  if (which == 2) return kOldAge2;
  return kOldAge3;
}

BuiltinText Escape() { return kEscape; }

std::vector<BuiltinText> All() {
  return {kEndingTitle, kBirthdayTitle, kBankruptcy,    kOldAge1,    kOldAge2,    kOldAge3,
          kEscape,      kBirthday60,    kBirthdayLater, kBirthday38, kBirthday25, kBirthdayGift};
}

BuiltinText Birthday(int age, bool* gift) {
  // The rows are tried in this order: 60 comes before the catch-all for 39 and older.
  bool isGift = false;
  BuiltinText text = kBirthdayGift;
  if (age == 60) {
    text = kBirthday60;
  } else if (age >= 39) {
    text = kBirthdayLater;
  } else if (age == 38) {
    text = kBirthday38;
  } else if (age == 25) {
    text = kBirthday25;
  } else {
    isGift = true;
  }
  if (gift != nullptr) *gift = isGift;
  return text;
}

}  // namespace qf::story
