// Who a request comes from: the peer of the connection, or, behind a trusted load balancer, the
// client that balancer names in X-Forwarded-For. Throttling, limits and logs all use this address.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace qf::server {

// A list of addresses and networks ("10.0.0.1", "192.168.0.0/16", "fd00::/8").
class AddressList {
 public:
  // Entries separated by commas or blanks; false with `error` naming the first bad entry.
  bool Parse(std::string_view text, std::string& error);
  bool Contains(const boost::asio::ip::address& address) const;
  bool Empty() const { return networks_.empty(); }

 private:
  struct Network {
    boost::asio::ip::address_v6 base;  ///< IPv4 as IPv4-mapped IPv6
    unsigned prefix = 128;
  };
  std::vector<Network> networks_;
};

// IPv4-mapped IPv6 addresses (a dual-stack listener's view of IPv4 clients) as plain IPv4.
boost::asio::ip::address Unmapped(const boost::asio::ip::address& address);

// The client's address as text. From a trusted peer, X-Forwarded-For (all its fields joined with
// commas, oldest hop first) is walked from the right past further trusted hops; the first other
// hop is the client. A hop that is not an address ends the walk at the hop before it, so a forged
// or broken entry never replaces an address a trusted proxy vouched for.
std::string ClientAddress(const boost::asio::ip::address& peer, std::string_view forwardedFor,
                          const AddressList& trusted);

// The key under which one client is counted by the limits: an IPv4 address as it is, an IPv6
// address as its /64 (what one host is usually given, so a fresh address per request counts as
// the same client). Text that is no address is its own key.
std::string PeerKey(const boost::asio::ip::address& address);
std::string PeerKey(std::string_view address);

}  // namespace qf::server
