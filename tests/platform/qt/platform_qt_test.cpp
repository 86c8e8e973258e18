// The credential store's owner-only file fallback, the analytics lines and the data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "platform/qt/data_directory.h"
#include "platform/qt/jsonl_analytics.h"
#include "platform/qt/keychain_credential_store.h"
#include "platform/testing/fakes.h"

namespace qf::testing {
namespace {

// Gives only the permission bits, so a regular file's 0100600 comes back as 0600. A path that
// can't be read gives -1, which equals no expected mode, so a missing file fails the comparison.
int Mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

TEST(CredentialStore, WithoutAKeychainTheKeyLivesInAnOwnerOnlyFile) {
  QTemporaryDir dir;
  CapturedLog log;
  KeychainCredentialStore store("qingfeng-test", dir.path().toStdString(), &log, false);
  EXPECT_FALSE(store.Get("qingfeng.token-key").has_value());
  ASSERT_TRUE(store.Put("qingfeng.token-key", "c2VjcmV0LWtleQ=="));
  const std::string path = store.FallbackPath("qingfeng.token-key");
  EXPECT_EQ(Mode(path), 0600);
  EXPECT_EQ(store.Get("qingfeng.token-key").value_or(""), "c2VjcmV0LWtleQ==");
  // Putting the same name again replaces the value. The mode is checked a second time below
  // because a rewrite could leave the file with other permissions than the first write did.
  ASSERT_TRUE(store.Put("qingfeng.token-key", "bmV3"));
  EXPECT_EQ(store.Get("qingfeng.token-key").value_or(""), "bmV3");
  EXPECT_EQ(Mode(path), 0600);

  // A new run (a new store) finds the same key.
  KeychainCredentialStore again("qingfeng-test", dir.path().toStdString(), &log, false);
  EXPECT_EQ(again.Get("qingfeng.token-key").value_or(""), "bmV3");
  for (const auto& line : log.debug) EXPECT_EQ(line.find("bmV3"), std::string::npos) << "secrets never reach the log";
  for (const auto& line : log.errors) EXPECT_EQ(line.find("bmV3"), std::string::npos);
  EXPECT_EQ(store.FallbackPath("../x/y").find("/../"), std::string::npos) << "names stay inside the directory";
}

TEST(Analytics, EachEventIsOneJsonLine) {
  QTemporaryDir dir;
  // The clock stands still, so the time written to the line can be compared with an exact number.
  FixedClock clock(1'700'000'000);
  JsonLinesAnalytics analytics(dir.path().toStdString(), &clock, nullptr);
  analytics.Send("SaveInit", {{"userID", std::int64_t(7)}, {"lifetime", 1.5}});
  // Quotes and non-ASCII text would break a line built by plain joining. Reading it back through a
  // JSON parser shows that the escaping and the UTF-8 survive.
  analytics.Send("SaveLoad", {{"note", std::string("名字 \"quoted\"")}});
  QFile file(QString::fromStdString(analytics.path()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_EQ(lines.size(), 3);  // two lines and the empty rest after the last line feed
  const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
  EXPECT_EQ(first.value("event").toString(), QStringLiteral("SaveInit"));
  EXPECT_EQ(first.value("time").toInteger(), 1'700'000'000);
  EXPECT_EQ(first.value("values").toObject().value("userID").toInteger(), 7);
  EXPECT_DOUBLE_EQ(first.value("values").toObject().value("lifetime").toDouble(), 1.5);
  const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
  EXPECT_EQ(second.value("values").toObject().value("note").toString(), QStringLiteral("名字 \"quoted\""));
}

TEST(DataDirectory, IsCreatedOwnerOnlyWhenMissing) {
  QTemporaryDir dir;
  // Both a and b are missing, so the call has to create the parent as well as the last directory.
  const std::string path = dir.path().toStdString() + "/a/b";
  ASSERT_TRUE(EnsureDirectory(path));
  EXPECT_EQ(Mode(path), 0700);
  // An existing directory counts as success, so callers can ask on each start; an empty path is a
  // failure.
  EXPECT_TRUE(EnsureDirectory(path));
  EXPECT_FALSE(EnsureDirectory(""));
}

}  // namespace
}  // namespace qf::testing
