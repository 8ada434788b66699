#include "common/proxy_choice.h"

#include <string>
#include <vector>

namespace tovaro {

namespace {

constexpr std::string_view kLoopback = "localhost,127.0.0.1,::1";

// Splits at any of `separators`, dropping empty pieces and surrounding blanks.
std::vector<std::string_view> Pieces(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ')
            piece.remove_suffix(1);
        if (!piece.empty())
            out.push_back(piece);
        start = end + 1;
    }
    return out;
}

std::string WithScheme(std::string_view proxy, std::string_view scheme)
{
    if (proxy.find("://") != std::string_view::npos)
        return std::string(proxy);
    return std::string(scheme) + "://" + std::string(proxy);
}

std::string ChooseProxy(std::string_view setting, std::string_view urlScheme)
{
    if (setting.find('=') == std::string_view::npos) {
        const auto all = Pieces(setting, "; ");
        return all.empty() ? std::string() : WithScheme(all.front(), "http");
    }
    std::string socks;
    for (std::string_view entry : Pieces(setting, "; ")) {
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view scheme = entry.substr(0, eq);
        const std::string_view proxy = entry.substr(eq + 1);
        if (proxy.empty())
            continue;
        if (scheme == urlScheme)
            return WithScheme(proxy, "http");
        if (scheme == "socks")
            socks = WithScheme(proxy, "socks4");
    }
    return socks;
}

// A numeric "a.b.*" pattern as an address range ("a.b.0.0/16"); empty when it is not one.
std::string AddressRange(std::string_view pattern)
{
    if (!pattern.ends_with(".*"))
        return {};
    const auto octets = Pieces(pattern.substr(0, pattern.size() - 2), ".");
    if (octets.empty() || octets.size() > 3)
        return {};
    std::string range;
    for (std::string_view o : octets) {
        if (o.size() > 3 || o.find_first_not_of("0123456789") != std::string_view::npos)
            return {};
        range += std::string(o) + ".";
    }
    for (std::size_t i = octets.size(); i < 4; ++i)
        range += "0.";
    range.pop_back();
    return range + "/" + std::to_string(octets.size() * 8);
}

std::string NoProxyList(std::string_view bypass)
{
    std::string list(kLoopback);
    for (std::string_view entry : Pieces(bypass, ";, \t")) {
        std::string item;
        if (entry == "<local>")
            continue; // loopback is always in the list; bare host names have no libcurl form
        if (entry.starts_with("*.") && entry.find('*', 1) == std::string_view::npos)
            item = std::string(entry.substr(1));
        else if (entry.find('*') == std::string_view::npos)
            item = std::string(entry);
        else
            item = AddressRange(entry);
        if (!item.empty())
            list += "," + item;
    }
    return list;
}

} // namespace

CurlProxy CurlProxyFor(const SystemProxy& system, std::string_view url)
{
    const std::size_t colon = url.find("://");
    std::string scheme(colon == std::string_view::npos ? "http" : url.substr(0, colon));
    for (char& c : scheme)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    CurlProxy out;
    out.proxy = ChooseProxy(system.proxy, scheme);
    if (!out.proxy.empty())
        out.noProxy = NoProxyList(system.bypass);
    return out;
}

} // namespace tovaro
