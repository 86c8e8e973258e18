// Trusted-proxy lists and the X-Forwarded-For walk.
#include "client_address.h"

#include <charconv>

namespace qf::server {

namespace ip = boost::asio::ip;

namespace {

// Works out which address a request counts as coming from and turns it into a key for limits.
// AddressList::Parse reads the trusted networks, and ClientAddress uses Contains to decide how far
// X-Forwarded-For may be believed. Addresses are unmapped first, so that an IPv4 client looks the
// same whichever way the socket reports it. Networks are compared as IPv6 bytes, which lets one
// routine serve both families.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

ip::address_v6 AsV6(const ip::address& a) {
  return a.is_v4() ? ip::make_address_v6(ip::v4_mapped, a.to_v4()) : a.to_v6();
}

// Compares whole bytes first, then the leading bits of the next one. A prefix of 20 checks two
// bytes and then 4 bits with mask 0xF0.
bool SamePrefix(const ip::address_v6& a, const ip::address_v6& b, unsigned prefix) {
  const auto x = a.to_bytes();
  const auto y = b.to_bytes();
  unsigned i = 0;
  for (; prefix >= 8; prefix -= 8, ++i) {
    if (x[i] != y[i]) return false;
  }
  // Also keeps a full /128 match from reading past the sixteenth byte.
  if (prefix == 0) return true;
  const auto mask = static_cast<unsigned char>(0xFF << (8 - prefix));
  return (x[i] & mask) == (y[i] & mask);
}

// One hop of X-Forwarded-For: a bare address, or "[v6]" / "v4:port" as some proxies write it.
bool ParseHop(std::string_view hop, ip::address& out) {
  hop = TrimBlanks(hop);
  if (!hop.empty() && hop.front() == '[') {
    const auto close = hop.find(']');
    if (close == std::string_view::npos) return false;
    // Whatever follows the bracket is dropped: "[::1]:443" becomes "::1".
    hop = hop.substr(1, close - 1);
  } else if (const auto colon = hop.find(':');
             colon != std::string_view::npos && hop.find(':', colon + 1) == std::string_view::npos) {
    // Exactly one colon means a port follows. Bare IPv6 has at least two and is left whole.
    hop = hop.substr(0, colon);
  }
  boost::system::error_code ec;
  out = ip::make_address(std::string(hop), ec);
  if (ec) return false;
  out = Unmapped(out);
  return true;
}

}  // namespace

ip::address Unmapped(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) { return ip::make_address_v4(ip::v4_mapped, address.to_v6()); }
  return address;
}

bool AddressList::Parse(std::string_view text, std::string& error) {
  networks_.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(", \t", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const auto slash = entry.find('/');
    boost::system::error_code ec;
    const ip::address address = ip::make_address(std::string(entry.substr(0, slash)), ec);
    Network n;
    unsigned bits = address.is_v4() ? 32 : 128;
    if (!ec && slash != std::string_view::npos) {
      const std::string_view p = entry.substr(slash + 1);
      unsigned value = 0;
      const auto [ptr, err] = std::from_chars(p.data(), p.data() + p.size(), value);
      // The number must fill the rest of the entry, so "/8x" and a bare "/" are refused along with
      // prefixes too long for the family.
      if (err != std::errc() || ptr != p.data() + p.size() || p.empty() || value > bits) {
        error = "bad network " + std::string(entry);
        return false;
      }
      bits = value;
    }
    if (ec) {
      error = "bad address " + std::string(entry);
      return false;
    }
    n.base = AsV6(Unmapped(address));
    n.prefix = Unmapped(address).is_v4() ? bits + 96 : bits;
    networks_.push_back(n);
  }
  return true;
}

bool AddressList::Contains(const ip::address& address) const {
  const ip::address_v6 a = AsV6(Unmapped(address));
  for (const auto& n : networks_) {
    if (SamePrefix(a, n.base, n.prefix)) return true;
  }
  return false;
}

std::string ClientAddress(const ip::address& peer, std::string_view forwardedFor, const AddressList& trusted) {
  ip::address client = Unmapped(peer);
  // Without a trusted peer the header is ignored, since anyone can send one.
  if (forwardedFor.empty() || !trusted.Contains(client)) return client.to_string();
  std::size_t end = forwardedFor.size();
  for (;;) {
    const auto comma = forwardedFor.rfind(',', end == 0 ? 0 : end - 1);
    // A header that starts with a comma brings `end` down to 0. The comma found is then not before
    // `end`, the hop is empty, and ParseHop ends the walk.
    const std::size_t begin = comma == std::string_view::npos || comma >= end ? 0 : comma + 1;
    ip::address hop;
    if (!ParseHop(forwardedFor.substr(begin, end - begin), hop)) break;
    client = hop;
    if (!trusted.Contains(hop) || begin == 0) break;
    end = begin - 1;
  }
  return client.to_string();
}

std::string PeerKey(const boost::asio::ip::address& address) {
  const boost::asio::ip::address a = Unmapped(address);
  if (a.is_v4()) return a.to_string();
  auto bytes = a.to_v6().to_bytes();
  // 2001:db8:1:2:3:4:5:6 becomes "2001:db8:1:2::/64". Mapped IPv4 has to be unmapped before this,
  // or all such clients would share "::/64".
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

std::string PeerKey(std::string_view address) {
  boost::system::error_code ec;
  const auto parsed = boost::asio::ip::make_address(std::string(address), ec);
  return ec ? std::string(address) : PeerKey(parsed);
}

}  // namespace qf::server
