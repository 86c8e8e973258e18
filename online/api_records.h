// The server's reply records and their decoding from a reply body.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

struct APIAccount {  ///< reply to a login
  int id = 0;
  int point = 0;
  std::string name;
  std::string api_token;
};

struct APIRegister {  ///< reply to a sign-up
  int id = 0;
  std::string name;
  std::string api_token;
};

struct APIRefresh {  ///< reply to a points refresh and to a purchase
  int v = 0;
  int l = 0;
  int p = 0;
  std::string n;
  std::string t;
  // The points each shop item costs, by item id, as the server charges them. An addition: older
  // servers send none, and a member that is not an object of ids and counts is dropped alone.
  std::map<int, int> prices;
};

struct APIAd {
  bool isValid = false;
};

struct ForbiddenMessage {  ///< the reason carried by 201 and 403 replies
  std::string message;
};

// Each gives nothing for an empty body, the literal null, text that is not a JSON object, or a
// listed member of the wrong type or out of range; missing members keep their defaults and
// unlisted ones are ignored.
std::optional<APIAccount> DecodeAPIAccount(std::string_view body);
std::optional<APIRegister> DecodeAPIRegister(std::string_view body);
std::optional<APIRefresh> DecodeAPIRefresh(std::string_view body);
std::optional<APIAd> DecodeAPIAd(std::string_view body);
std::optional<ForbiddenMessage> DecodeForbiddenMessage(std::string_view body);

// The text with the values of secret members (api_token, token, password, signature and the like)
// replaced by "***", in JSON members and in name=value pairs alike. For log lines.
std::string RedactSecrets(std::string_view text);

}  // namespace qf
