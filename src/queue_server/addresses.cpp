/*
 * Lists the machine's IPv4 interface addresses with getifaddrs and turns them into guest URLs.
 * Addresses stay in host byte order, so the range checks and the dotted text use plain shifts.
 */
#include "queue_server/addresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace queue_server {
namespace {

constexpr std::size_t max_urls = 4;

struct IfaddrsFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool is_usable(std::uint32_t address) {
  // Loopback is a top byte of 127; link-local is a top 16 bits of 169.254, built here as (169 <<
  // 8) | 254.
  const bool loopback = (address >> 24) == 127;
  const bool link_local = (address >> 16) == ((169u << 8) | 254u);
  return !loopback && !link_local;
}

std::string dotted(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

}  // namespace

std::vector<std::uint32_t> interface_ipv4_addresses() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return {};
  // Owned from here, so freeifaddrs runs on every return.
  const std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
  std::vector<std::uint32_t> addresses;
  for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
    // Entries with no address or another family, IPv6 among them, are skipped.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    addresses.push_back(ntohl(ipv4->sin_addr.s_addr));
  }
  return addresses;
}

std::vector<std::string> guest_urls(const std::vector<std::uint32_t>& addresses, std::uint16_t port) {
  std::vector<std::string> urls;
  for (const std::uint32_t address : addresses) {
    if (is_usable(address)) urls.push_back("http://" + dotted(address) + ":" + std::to_string(port) + "/");
  }
  std::sort(urls.begin(), urls.end());
  urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
  if (urls.size() > max_urls) urls.resize(max_urls);
  return urls;
}

}  // namespace queue_server
