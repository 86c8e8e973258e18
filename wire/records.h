// The records the game and its server exchange, each with one writing and one reading: the forms
// the game sends and the JSON replies the server answers with. The server writes a reply with
// Encode and reads a form with its Read function; the game does the opposite.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "wire/form.h"

namespace qf::wire {

// ---------------------------------------------------------------------------------------------
// Forms. A Read function gives nothing when a field is missing or a number is not decimal digits
// within 32 bits; fields it does not know are ignored.

struct SignUpForm {  ///< POST path::kRegister
  std::string name;
  std::string email;
  std::string password;
  std::string password_confirmation;

  bool operator==(const SignUpForm&) const = default;
};

struct LoginForm {  ///< POST path::kLogin
  std::string email;
  std::string password;

  bool operator==(const LoginForm&) const = default;
};

struct SaveUpload {  ///< PUT path::kSaved
  int ver = 0;       ///< the game's version number
  std::string save;  ///< the game as compact JSON text, stored as it stands

  bool operator==(const SaveUpload&) const = default;
};

struct PasswordChange {  ///< POST path::kChangePassword
  std::string password;  ///< the current one
  std::string new_password;

  bool operator==(const PasswordChange&) const = default;
};

struct AccountDeletion {  ///< POST path::kDeleteAccount
  std::string password;

  bool operator==(const AccountDeletion&) const = default;
};

Form ToForm(const SignUpForm& r);
Form ToForm(const LoginForm& r);
Form ToForm(const SaveUpload& r);
Form ToForm(const PasswordChange& r);
Form ToForm(const AccountDeletion& r);
std::optional<SignUpForm> ReadSignUpForm(Form form);
std::optional<LoginForm> ReadLoginForm(Form form);
std::optional<SaveUpload> ReadSaveUpload(Form form);
std::optional<PasswordChange> ReadPasswordChange(Form form);
std::optional<AccountDeletion> ReadAccountDeletion(Form form);

// The shop's purchase: GET path::kBuy with the item in the query, as "api/qel/buy?id=2".
std::string BuyTarget(int item);

// A download's body is the stored save text as it was uploaded; a body that is empty (or the JSON
// literal null) means that no game is stored.
inline bool HoldsNoSave(std::string_view body) { return body.empty() || body == "null"; }

// ---------------------------------------------------------------------------------------------
// Replies. Members are written in the order declared here. A Decode function gives nothing for an
// empty body, the literal null, text that is not a JSON object, or a listed member of the wrong
// type or out of range (numbers are 32-bit); missing members keep their defaults, a null string
// is the empty string, and unlisted members are ignored.

struct APIAccount {  ///< reply to a login
  int id = 0;
  int point = 0;
  std::string name;
  std::string api_token;

  bool operator==(const APIAccount&) const = default;
};

struct APIRegister {  ///< reply to a sign-up
  int id = 0;
  std::string name;
  std::string api_token;

  bool operator==(const APIRegister&) const = default;
};

struct APIRefresh {  ///< reply to a points refresh and to a purchase
  int v = 0;         ///< the server's lowest version still served; the game does not read it
  int l = 0;         ///< rewarded ads counted for the account today
  int p = 0;         ///< point balance
  std::string n;     ///< display name
  std::string t;     ///< notice text, empty when there is none
  // The points each shop item costs, by item id, as the server charges them. An addition: older
  // servers send none (nor is it written while empty), and a member that is not an object of ids
  // and counts is dropped alone.
  std::map<int, int> prices;

  bool operator==(const APIRefresh&) const = default;
};

struct APIAd {
  bool isValid = false;

  bool operator==(const APIAd&) const = default;
};

struct ForbiddenMessage {  ///< every refusal and error of the server; carried by 201 and 403 replies
  std::string message;

  bool operator==(const ForbiddenMessage&) const = default;
};

std::string Encode(const APIAccount& r);
std::string Encode(const APIRegister& r);
std::string Encode(const APIRefresh& r);
std::string Encode(const APIAd& r);
std::string Encode(const ForbiddenMessage& r);
std::optional<APIAccount> DecodeAPIAccount(std::string_view body);
std::optional<APIRegister> DecodeAPIRegister(std::string_view body);
std::optional<APIRefresh> DecodeAPIRefresh(std::string_view body);
std::optional<APIAd> DecodeAPIAd(std::string_view body);
std::optional<ForbiddenMessage> DecodeForbiddenMessage(std::string_view body);

// ---------------------------------------------------------------------------------------------
// The ad network's replies to the rewarded-video SDK. Their optional members are read leniently
// (one of another type keeps its default): the SDK draws whatever the network sends.

struct AdImpression {  ///< reply to path::kAdLoad
  std::string impression_id;
  double duration = 0;  ///< seconds the video runs; written as an integer when whole
  std::string title;
  std::string advertiser;
  std::int64_t palette = 0;  ///< the colours to draw it in, by the network's numbering

  bool operator==(const AdImpression&) const = default;
};

struct AdOutcome {  ///< reply to path::kAdComplete and path::kAdSkip
  bool rewarded = false;
  std::int64_t points = 0;  ///< what the account was credited; written only when rewarded

  bool operator==(const AdOutcome&) const = default;
};

std::string Encode(const AdImpression& r);
std::string Encode(const AdOutcome& r);
// Nothing unless the body is an object whose impression_id is a string and duration a number.
std::optional<AdImpression> DecodeAdImpression(std::string_view body);
// Nothing unless the body is an object; rewarded counts only as the literal true, and points only
// as an integer.
std::optional<AdOutcome> DecodeAdOutcome(std::string_view body);

}  // namespace qf::wire
