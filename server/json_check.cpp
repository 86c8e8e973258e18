// A SAX pass over the save text: the document itself is stored verbatim, never rebuilt.
#include "json_check.h"

#include <nlohmann/json.hpp>

namespace qf::server {
namespace {

class DepthChecker {
 public:
  explicit DepthChecker(int maxDepth) : max_(maxDepth) {}
  using json = nlohmann::json;

  bool null() { return Value(); }
  bool boolean(bool) { return Value(); }
  bool number_integer(json::number_integer_t) { return Value(); }
  bool number_unsigned(json::number_unsigned_t) { return Value(); }
  bool number_float(json::number_float_t, const json::string_t&) { return Value(); }
  bool string(json::string_t&) { return Value(); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return Open(true); }
  bool key(json::string_t&) { return true; }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // A scalar at the top is not an object.
  bool Value() const { return depth_ > 0; }
  bool Open(bool object) {
    if (depth_ == 0 && !object) return false;
    return ++depth_ <= max_;
  }
  bool Close() {
    --depth_;
    return true;
  }

  int max_;
  int depth_ = 0;
};

}  // namespace

bool IsJsonObject(std::string_view text, int maxDepth) {
  DepthChecker checker(maxDepth);
  // Parse errors come back through the checker (and a false result); nothing throws.
  return nlohmann::json::sax_parse(text.begin(), text.end(), &checker, nlohmann::json::input_format_t::json, true);
}

}  // namespace qf::server
