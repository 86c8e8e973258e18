// The black-box fixture: a real qingfeng-server per test, on SQLite or on the test PostgreSQL.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "https_client.h"
#include "server_process.h"

namespace qf::server::testing {

enum class Backend { Sqlite, Postgres };

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Account {
  std::int64_t id = 0;
  std::string token;
  std::string email;
  std::string password;
};

// The callback key every test server is given, so tests can sign callbacks as the ad network does.
inline constexpr const char* kTestKeyHex = "8c2f4d1e9a7b3c5d6e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f";
inline constexpr const char* kSlot = "564034622";
inline constexpr const char* kName = "佚名";

// application/x-www-form-urlencoded with UTF-8, as the game sends it (blanks as %20).
std::string Encode(const Fields& fields);
std::string PercentEscape(const std::string& text);
// Hex HMAC-SHA256, computed here independently of the server's code.
std::string HmacHex(const std::string& keyHex, const std::string& message);
std::int64_t NowSeconds();

class ServerTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the server with the test defaults followed by `extra` flags (later flags win).
  void Start(const std::vector<std::string>& extra = {});
  // Stops the server; its exit status (0 after a clean shutdown).
  int Stop();
  // Stops and starts again on the same database and data directory.
  void Restart(const std::vector<std::string>& extra = {});
  // Starts with the defaults unless a test already started it.
  void EnsureStarted();
  // Tries to start with these flags and gives whether it came up (for refusal-to-start tests).
  bool TryStart(const std::vector<std::string>& extra, std::string& error);

  HttpsClient Client() const;
  static std::string CaFile();
  // A call as the game makes it: Accept, Authorization (always), v, and a form body when given.
  HttpResult Call(const std::string& method, const std::string& target, const std::string& token,
                  const Fields* form = nullptr, const std::string& version = "70");
  HttpResult CallBody(const std::string& method, const std::string& target, const std::string& token,
                      const std::string& body, const std::string& contentType = "application/x-www-form-urlencoded");
  HttpResult Post(const std::string& target, const Fields& form);

  Account Register(const std::string& email, const std::string& password = "goodpass1");
  nlohmann::json Refresh(const std::string& token);
  std::int64_t Points(const std::string& token);

  // The signed reward callback query exactly as the ad network builds it.
  std::string RewardQuery(std::int64_t userId, const std::string& transactionId, std::int64_t timestamp,
                          const std::string& keyHex = kTestKeyHex, const std::string& keyId = "1",
                          const std::string& adUnit = kSlot, std::int64_t reward = 10);
  HttpResult Reward(const std::string& query);
  // Credits one ad through a fresh signed callback; fails the test if it is refused.
  void Credit(std::int64_t userId);

  std::string dir_;
  std::string database_;
  ServerProcess server_;
  std::vector<std::string> lastExtra_;
  int creditSeq_ = 0;
  bool startFailed_ = false;
};

std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

}  // namespace qf::server::testing
