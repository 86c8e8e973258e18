// The file store: reading and writing through the envelope, failed writes, damaged files, the sealed token.
#include "persistence/file_game_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "persistence/envelope.h"
#include "persistence/records_json.h"
#include "platform/testing/fakes.h"
#include "tests/persistence/sample_game.h"

namespace qf {
namespace {

// Exercises FileGameStore directly, with memory in place of the disk, the keyring and the log.
// Saves and settings pass through JSON and the envelope on their way to files, and the account
// token is sealed with a key held in credentials before the settings are written. Most tests write
// through store or plant bytes by hand, read back, and compare the result, the remaining bytes and
// the log. Because building a store also tidies its directory, the tests of that step plant files
// first and then construct a second store over the same files.
class FileGameStoreTest : public ::testing::Test {
 protected:
  testing::MemoryFiles files{"/data"};
  testing::MemoryCredentialStore credentials;
  testing::CapturedLog log;
  FileGameStore store{files, credentials, log};

  // Hands out a reference into the map, so a test can plant or damage bytes behind the store's
  // back. Such changes do not count in files.writes.
  std::string& SaveBytes() { return files.files["/data/save.data"]; }
  std::string& ConfigBytes() { return files.files["/data/config.data"]; }
  std::string ConfigText() { return DecodeEnvelope(ConfigBytes(), nullptr).value_or("?"); }
};

// Members added later are left out while unset, so an older game's text stays as it was; a game
// from before stories were named reads as the same story every time its file is read.
TEST_F(FileGameStoreTest, StoriesAndThePauseAreAdditiveMembers) {
  auto game = testing::SampleGame();
  const std::string plain = SaveDataToJson(*game, JsonLayout::Compact);
  EXPECT_EQ(plain.find("\"story\""), std::string::npos);
  EXPECT_EQ(plain.find("\"paused\""), std::string::npos);
  ASSERT_TRUE(store.WriteSave(*game, false, nullptr));
  const SaveLoad first = store.ReadSave();
  ASSERT_EQ(first.status, LoadStatus::Ok) << first.error;
  EXPECT_EQ(first.save->story, "") << "the game's own text is not changed by reading it";
  // The unnamed game gets a story name in the load result, while the record itself keeps its empty
  // member. The second read has to give the same name, or one game would look like two stories.
  EXPECT_EQ(first.story.rfind("file-", 0), 0u);
  EXPECT_EQ(store.ReadSave().story, first.story);

  game->story = store.NewStoryName();
  game->paused = true;
  EXPECT_NE(game->story, store.NewStoryName());
  ASSERT_TRUE(store.WriteSave(*game, false, nullptr));
  const SaveLoad named = store.ReadSave();
  ASSERT_EQ(named.status, LoadStatus::Ok) << named.error;
  EXPECT_EQ(named.save->story, game->story);
  EXPECT_EQ(named.story, game->story);
  EXPECT_TRUE(named.save->paused);

  PastLife life;
  life.company = "Acme";
  life.story = game->story;
  // The default-built second record has no story and must come back that way, next to a named one
  // in the same file.
  ASSERT_TRUE(store.WritePastLives({life, PastLife{}}, nullptr));
  const std::vector<PastLife> lives = store.ReadPastLives();
  ASSERT_EQ(lives.size(), 2u);
  EXPECT_EQ(lives[0].story, game->story);
  EXPECT_EQ(lives[1].story, "") << "an older record has no story";
}

TEST_F(FileGameStoreTest, SaveIsWrittenInTheEnvelopeAndReadBack) {
  auto game = testing::SampleGame();
  std::string error;
  ASSERT_TRUE(store.WriteSave(*game, true, &error)) << error;
  EXPECT_TRUE(store.SaveExists());
  auto text = DecodeEnvelope(SaveBytes(), &error);
  ASSERT_TRUE(text) << error;
  // The second argument of WriteSave() picks the layout: true gives the indented text checked
  // here, false the compact one checked further down.
  EXPECT_EQ(*text, SaveDataToJson(*game, JsonLayout::Indented));

  SaveLoad loaded = store.ReadSave();
  ASSERT_EQ(loaded.status, LoadStatus::Ok) << loaded.error;
  EXPECT_EQ(SaveDataToJson(*loaded.save, JsonLayout::Compact), SaveDataToJson(*game, JsonLayout::Compact));

  // The indented first save and a compact later one load to the same state.
  ASSERT_TRUE(store.WriteSave(*loaded.save, false, &error)) << error;
  EXPECT_EQ(DecodeEnvelope(SaveBytes(), nullptr).value_or(""), SaveDataToJson(*game, JsonLayout::Compact));
  SaveLoad again = store.ReadSave();
  ASSERT_EQ(again.status, LoadStatus::Ok) << again.error;
  EXPECT_EQ(SaveDataToJson(*again.save, JsonLayout::Indented), SaveDataToJson(*game, JsonLayout::Indented));
}

TEST_F(FileGameStoreTest, MissingFilesAreMissing) {
  // An absent file is reported as Missing and not as Unreadable, so a first start can be told
  // apart from a damaged file.
  EXPECT_EQ(store.ReadSave().status, LoadStatus::Missing);
  EXPECT_EQ(store.ReadConfig().status, LoadStatus::Missing);
  EXPECT_FALSE(store.ConfigExists());
}

TEST_F(FileGameStoreTest, FailedWriteKeepsTheOldFileAndSaysWhy) {
  auto game = testing::SampleGame();
  ASSERT_TRUE(store.WriteSave(*game, false, nullptr));
  const std::string before = SaveBytes();
  // The game is changed before the failing write, so old and new bytes would differ; an unchanged
  // game could not show which of them is in the file.
  game->day = 29;
  files.failWrites = true;
  std::string error;
  EXPECT_FALSE(store.WriteSave(*game, false, &error));
  EXPECT_EQ(error, "save.data: No space left on device");
  EXPECT_EQ(SaveBytes(), before);
  EXPECT_FALSE(store.WriteConfig(ConfigData(), false, &error));
  EXPECT_EQ(error, "config.data: No space left on device");
  EXPECT_FALSE(store.ConfigExists());
}

TEST_F(FileGameStoreTest, DamagedSaveIsUnreadableWithAReasonAndLeftAlone) {
  auto game = testing::SampleGame();
  const std::string good = EncodeEnvelope(SaveDataToJson(*game, JsonLayout::Compact));
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The cases go from the outside in: the envelope, the JSON syntax, the type of a member, then a
  // record that parses but lacks a part the game needs. An empty object stops at the missing
  // company, and one with a company gets as far as the missing world.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "save.data: the text length"},
      {"not an envelope", "hello", "save.data: not a file of this game"},
      {"broken JSON", EncodeEnvelope("{\"ver\":"), "save.data: the text is not valid JSON"},
      {"wrong member type", EncodeEnvelope(R"({"company":{"money":[]}})"), "member 'money' of company"},
      {"never set up", EncodeEnvelope("{}"), "save.data: the game record has no company"},
      {"no market", EncodeEnvelope(R"({"company":{"name":"A"}})"), "the game record has no world"},
  };
  for (const Case& c : cases) {
    SaveBytes() = c.bytes;
    SaveLoad loaded = store.ReadSave();
    EXPECT_EQ(loaded.status, LoadStatus::Unreadable) << c.name;
    EXPECT_EQ(loaded.save, nullptr) << c.name;
    EXPECT_NE(loaded.error.find(c.reason), std::string::npos) << c.name << ": " << loaded.error;
    EXPECT_EQ(SaveBytes(), c.bytes) << c.name << ": the player's file must stay as it was";
  }
  // The bytes were planted directly in the map, so a count of zero means that none of the reads
  // wrote through the file layer.
  EXPECT_EQ(files.writes, 0);
}

TEST_F(FileGameStoreTest, UnreadableConfigIsSetAsideUnderAFreeName) {
  ConfigBytes() = "garbage";
  ConfigLoad c = store.ReadConfig();
  EXPECT_EQ(c.status, LoadStatus::Unreadable);
  EXPECT_NE(c.error.find("config.data: not a file of this game"), std::string::npos) << c.error;
  store.SetAsideConfig();
  EXPECT_FALSE(store.ConfigExists());
  EXPECT_EQ(files.files["/data/config.data.broken-1"], "garbage");
  EXPECT_TRUE(log.HasError("config.data.broken-1"));

  // This envelope opens and its JSON is valid, but music has the wrong type. Since broken-1 is
  // taken, the second copy must go to broken-2 and leave the first as it was.
  ConfigBytes() = EncodeEnvelope("{\"music\":\"loud\"}");
  EXPECT_EQ(store.ReadConfig().status, LoadStatus::Unreadable);
  store.SetAsideConfig();
  // Counting does not create an entry, whereas indexing the map would add an empty one under a
  // missing name.
  EXPECT_EQ(files.files.count("/data/config.data.broken-2"), 1u);
  EXPECT_EQ(files.files["/data/config.data.broken-1"], "garbage");
}

TEST_F(FileGameStoreTest, TokenIsSealedWithAFreshNonceAndOpenedAgain) {
  const std::string token = "tok-7f3a9c2e5b1d4f60a8e2";
  ConfigData c;
  c.language = 2;
  c.userToken = token;
  c.userID = 42;
  std::string error;
  ASSERT_TRUE(store.WriteConfig(c, false, &error)) << error;
  const std::string first = ConfigBytes();
  EXPECT_EQ(first.find(token), std::string::npos) << "the clear token must never reach the file";
  EXPECT_NE(ConfigText().find("\"userToken\":\"sealed:v1:"), std::string::npos) << ConfigText();
  // The sealing key does not exist beforehand; the first write that has a token to seal creates it
  // and stores it in credentials.
  EXPECT_EQ(credentials.secrets.count(TokenSeal::kDefaultKeyName), 1u);

  // The same settings are written twice. Equal bytes would mean a reused nonce, so the two files
  // have to differ although both hold the same token.
  ASSERT_TRUE(store.WriteConfig(c, false, &error)) << error;
  EXPECT_NE(ConfigBytes(), first) << "every write seals with a fresh nonce";
  EXPECT_EQ(ConfigBytes().find(token), std::string::npos);

  ConfigLoad back = store.ReadConfig();
  ASSERT_EQ(back.status, LoadStatus::Ok) << back.error;
  EXPECT_EQ(back.config.userToken, token);
  EXPECT_EQ(back.config.userID, 42);
  EXPECT_EQ(back.config.language, 2);
  EXPECT_FALSE(log.Contains(token));
}

TEST_F(FileGameStoreTest, PlainTokenIsReadUnchangedAndSealedByTheNextWrite) {
  const std::string token = "plain-token-from-an-old-build";
  ConfigBytes() = EncodeEnvelope("{\"userToken\":\"" + token + "\",\"userID\":7}");
  ConfigLoad c = store.ReadConfig();
  ASSERT_EQ(c.status, LoadStatus::Ok) << c.error;
  EXPECT_EQ(c.config.userToken, token);
  // The config from the read goes back unchanged, which shows that a clear token needs no special
  // step by the caller: the ordinary write seals it.
  ASSERT_TRUE(store.WriteConfig(c.config, false, nullptr));
  EXPECT_EQ(ConfigBytes().find(token), std::string::npos);
  EXPECT_NE(ConfigText().find("sealed:v1:"), std::string::npos);
  EXPECT_EQ(store.ReadConfig().config.userToken, token);
  EXPECT_FALSE(log.Contains(token));
}

TEST_F(FileGameStoreTest, BrokenSettingsTextNeverQuotesThePlainToken) {
  // The token sits where the parser stops: in a string that is cut off, just before a stray 3, and
  // as a bare word without quotes. The error may give the line and column but none of the text.
  for (const char* text : {"{\"userToken\":\"plain-secret-4711", "{\"userToken\":\"plain-secret-4711\" 3}",
                           "{\"userToken\":plain-secret-4711}"}) {
    ConfigBytes() = EncodeEnvelope(text);
    ConfigLoad c = store.ReadConfig();
    EXPECT_EQ(c.status, LoadStatus::Unreadable) << text;
    EXPECT_NE(c.error.find("config.data: the text is not valid JSON: parse error at line 1, column"), std::string::npos)
        << c.error;
    EXPECT_EQ(c.error.find("secret-4711"), std::string::npos) << c.error;
  }
}

TEST_F(FileGameStoreTest, EmptyTokenIsWrittenAsEmptyString) {
  ASSERT_TRUE(store.WriteConfig(ConfigData(), true, nullptr));
  // The space after the colon comes from the indented layout asked for above.
  EXPECT_NE(ConfigText().find("\"userToken\": \"\","), std::string::npos) << ConfigText();
  EXPECT_TRUE(credentials.secrets.empty()) << "no key is needed until there is a token";
  EXPECT_EQ(store.ReadConfig().config.userToken, "");
}

TEST_F(FileGameStoreTest, TokenThatCannotBeOpenedSignsOutFullyButKeepsTheSettings) {
  const std::string token = "tok-secret-123456";
  ConfigData c;
  c.userToken = token;
  c.username = "Mei";
  c.point = 40;
  c.userID = 9;
  c.language = 2;
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* reason;
  };
  // The lambdas capture by reference and run later, after the loop has written a good file, so
  // each damages the key or the file as it is at that moment.
  const Case cases[] = {
      {"keyring reset", [&] { credentials.secrets.clear(); }, "no token key is stored"},
      {"key damaged", [&] { credentials.secrets[TokenSeal::kDefaultKeyName] = "not a key\n"; }, "key is damaged"},
      {"sealed member tampered",
       [&] {
         std::string text = ConfigText();
         // The prefix has ten characters, so adding 12 lands on the third character of the sealed
         // value. Swapping A and B there guarantees a change whatever the character was, and
         // encoding the text again keeps the envelope itself valid.
         const auto at = text.find("sealed:v1:") + 12;
         text[at] = text[at] == 'A' ? 'B' : 'A';
         ConfigBytes() = EncodeEnvelope(text);
       },
       "does not open with the stored key"},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(store.WriteConfig(c, false, nullptr));
    k.damage();
    ConfigLoad back = store.ReadConfig();
    // The status stays Ok because the settings are still usable. The account members are cleared
    // together, so no name, points or id remains without a token, and language shows that the rest
    // survives.
    ASSERT_EQ(back.status, LoadStatus::Ok) << back.error;
    EXPECT_EQ(back.config.userToken, "") << k.name;
    EXPECT_EQ(back.config.username, "") << k.name;
    EXPECT_EQ(back.config.point, 0) << k.name;
    EXPECT_EQ(back.config.userID, 0) << k.name;
    EXPECT_EQ(back.config.language, 2) << k.name;
    EXPECT_NE(back.signedOut.find(k.reason), std::string::npos) << k.name << ": " << back.signedOut;
    // The file still holds the sealed value that does not open, and rewrite asks the caller to
    // replace it.
    EXPECT_TRUE(back.rewrite) << k.name;
    EXPECT_TRUE(log.HasError("account token in config.data cannot be used"));

    // The next sign-in is kept: a damaged key is replaced, and what it seals opens again.
    ASSERT_TRUE(store.WriteConfig(c, false, nullptr));
    ConfigLoad again = store.ReadConfig();
    EXPECT_EQ(again.config.userToken, token) << k.name;
    EXPECT_TRUE(again.signedOut.empty()) << k.name;
    EXPECT_FALSE(again.rewrite) << k.name;
  }
  EXPECT_FALSE(log.Contains(token));
}

TEST_F(FileGameStoreTest, PlainTokenAsksForTheFileToBeWrittenAgain) {
  ConfigBytes() = EncodeEnvelope(R"({"userToken":"plain-old-token","userID":7})");
  ConfigLoad c = store.ReadConfig();
  EXPECT_EQ(c.config.userToken, "plain-old-token");
  EXPECT_EQ(c.config.userID, 7);
  EXPECT_TRUE(c.rewrite);
  EXPECT_TRUE(c.signedOut.empty());
  // With an empty token there is nothing to seal, so no rewrite is requested.
  ConfigBytes() = EncodeEnvelope(R"({"userToken":"","userID":0})");
  EXPECT_FALSE(store.ReadConfig().rewrite);
}

TEST_F(FileGameStoreTest, KeptCopyOfUnreadableSettingsNeverHoldsAPlainToken) {
  // The token is well formed here; music is what makes the record unreadable, so the copy set
  // aside would carry the token in clear if it were not masked.
  const std::string plain = EncodeEnvelope(R"({"userToken":"plain-secret-4711","userID":3,"music":"loud"})");
  ConfigBytes() = plain;
  ASSERT_EQ(store.ReadConfig().status, LoadStatus::Unreadable);
  store.SetAsideConfig();
  EXPECT_FALSE(store.ConfigExists());
  const std::string kept = files.files["/data/config.data.broken-1"];
  // One asterisk replaces one byte, 17 for this token, so the length stored in the envelope stays
  // correct and the copy can still be decoded.
  EXPECT_EQ(kept.size(), plain.size()) << "the copy keeps its form";
  EXPECT_EQ(kept.find("plain-secret-4711"), std::string::npos);
  EXPECT_NE(kept.find("\"userToken\":\"*****************\",\"userID\":3"), std::string::npos) << kept;

  // Masking needs no readable text: a cut-off file, escapes, spaces, a second member.
  struct Case {
    std::string bytes;
    std::string masked;
  };
  // In the cut-off case the escaped quote does not end the value, so the six bytes from a to d,
  // backslash and quote included, become six asterisks. A sealed value, null and an empty string
  // are left alone, and a repeated member is masked as well.
  const Case cases[] = {
      {"{\"userToken\" : \"ab\\\"cd", "{\"userToken\" : \"******"},
      {"{\"userToken\":\"sealed:v1:QUJD\",\"userToken\":\"x\"}",
       "{\"userToken\":\"sealed:v1:QUJD\",\"userToken\":\"*\"}"},
      {"{\"userToken\":null,\"userToken\":\"\"}", "{\"userToken\":null,\"userToken\":\"\"}"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    MaskPlainTokens(bytes);
    EXPECT_EQ(bytes, c.masked);
  }

  // Copies kept by earlier builds are masked when the store starts.
  files.files["/data/config.data.broken-2"] = plain;
  // Building the store is enough to mask the planted copy; no read or write of the settings is
  // involved.
  FileGameStore restarted(files, credentials, log);
  EXPECT_EQ(files.files["/data/config.data.broken-2"].find("plain-secret-4711"), std::string::npos);
  EXPECT_EQ(files.files["/data/config.data.broken-2"].size(), plain.size());
}

TEST_F(FileGameStoreTest, TemporaryFilesOfInterruptedWritesAreRemovedAtStart) {
  const char* leftovers[] = {"/data/.save.data.tmpAb12Cd", "/data/.config.data.tmpzzzzzz",
                             "/data/.save.data.tmp000000"};
  // Near misses that must survive: no suffix, seven characters instead of six, no leading dot, and
  // punctuation in the suffix. Only a dot, the name of a store file, .tmp and six letters or
  // digits mark a leftover.
  const char* kept[] = {"/data/save.data",           "/data/.save.data.tmp",       "/data/.save.data.tmp1234567",
                        "/data/save.data.tmpAb12Cd", "/data/.save.data.tmp-.;12a", "/data/config.data.broken-1",
                        "/data/analytics.jsonl"};
  for (const char* p : leftovers) files.files[p] = "partial";
  for (const char* p : kept) files.files[p] = "mine";
  FileGameStore restarted(files, credentials, log);
  for (const char* p : leftovers) EXPECT_FALSE(files.Exists(p)) << p;
  for (const char* p : kept) EXPECT_EQ(files.files[p], "mine") << p;
}

// A credential store that refuses to keep anything (no keyring and no writable key file).
class RefusingCredentials final : public CredentialStore {
 public:
  // Get() finds no key and Put() keeps none, so the store is left without a key it could use again
  // to open a sealed token.
  std::optional<std::string> Get(const std::string&) override { return std::nullopt; }
  bool Put(const std::string&, const std::string&) override { return false; }
};

TEST(FileGameStoreSealTest, TokenThatCannotBeSealedIsLeftOutNotWrittenClear) {
  testing::MemoryFiles files;
  RefusingCredentials credentials;
  testing::CapturedLog log;
  FileGameStore store(files, credentials, log);
  ConfigData c;
  c.userToken = "tok-never-in-clear";
  c.language = 2;
  // The write still succeeds, because losing the sign-in is accepted while losing the other
  // settings is not. The token member is written empty and the reason goes to the log, without the
  // token itself.
  ASSERT_TRUE(store.WriteConfig(c, false, nullptr));
  const std::string bytes = files.files["/data/config.data"];
  EXPECT_EQ(bytes.find("tok-never-in-clear"), std::string::npos);
  EXPECT_NE(bytes.find("\"userToken\":\"\""), std::string::npos);
  EXPECT_TRUE(log.HasError("account token cannot be sealed"));
  EXPECT_FALSE(log.Contains("tok-never-in-clear"));
}

}  // namespace
}  // namespace qf
