#include "config/authority/emit_authority.hpp"

#include <charconv>
#include <cstdio>

namespace tessavondri {
namespace {

using webview::Json;
using webview::acl::CommandGrant;
using webview::acl::CommandMap;
using webview::acl::ScopeLists;

constexpr std::string_view kPrologue =
    R"(// Generated when the program is built: the capability list resolved against the
// permission manifests. Do not edit; change the capabilities instead.
#include "config/authority/command_authority.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessavondri {
namespace {

using webview::Json;
using webview::acl::CommandGrant;
using webview::acl::ExecutionContext;
using webview::acl::Pattern;
using webview::acl::ScopeLists;
using namespace std::string_view_literals;

// Every pattern here compiled when this file was generated.
Pattern glob(std::string_view text) { return Pattern::compile(text).value(); }

}  // namespace

webview::acl::CommandAuthority build_command_authority() {
  webview::acl::CommandAuthority authority;
)";

constexpr std::string_view kEpilogue = R"(  return authority;
}

}  // namespace tessavondri
)";

// A string_view literal whose bytes are those of `text`, NUL bytes included;
// anything but printable ASCII is an octal escape so the source stays ASCII.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"sv";
}

std::expected<std::string, std::string> json_expression(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "Json()";
    case Json::value_t::boolean:
      return value.get<bool>() ? "Json(true)" : "Json(false)";
    case Json::value_t::number_unsigned:
      return "Json(std::uint64_t{" + std::to_string(value.get<std::uint64_t>()) + "ULL})";
    case Json::value_t::number_integer: {
      const std::int64_t n = value.get<std::int64_t>();
      if (n >= 0) return "Json(std::int64_t{" + std::to_string(n) + "LL})";
      // -(|n| - 1) - 1 also covers the smallest value, which has no literal.
      return "Json(-std::int64_t{" + std::to_string(-(n + 1)) + "LL} - 1)";
    }
    case Json::value_t::number_float: {
      char digits[64];
      const auto end = std::to_chars(digits, digits + sizeof digits, value.get<double>()).ptr;
      std::string text(digits, end);
      if (text.find_first_of(".e") == std::string::npos) text += ".0";
      return "Json(" + text + ")";
    }
    case Json::value_t::string:
      return "Json(" + literal(value.get_ref<const std::string&>()) + ")";
    case Json::value_t::array: {
      if (value.empty()) return "Json::array()";
      std::string out = "Json::array({";
      for (const Json& element : value) {
        auto item = json_expression(element);
        if (!item) return item;
        out += *item + ", ";
      }
      out.resize(out.size() - 2);
      return out + "})";
    }
    case Json::value_t::object: {
      if (value.empty()) return "Json::object()";
      std::string out = "Json::object({";
      for (const auto& [key, member] : value.items()) {
        auto item = json_expression(member);
        if (!item) return item;
        out += "{" + literal(key) + ", " + *item + "}, ";
      }
      out.resize(out.size() - 2);
      return out + "})";
    }
    default:
      return std::unexpected("a scope value of kind " + std::string(value.type_name()) + " cannot be written out");
  }
}

std::string patterns(const std::vector<webview::acl::Pattern>& list) {
  std::string out = "{";
  for (const auto& pattern : list) out += "glob(" + literal(pattern.text()) + "), ";
  if (!list.empty()) out.resize(out.size() - 2);
  return out + "}";
}

std::string grant_expression(const CommandGrant& grant) {
  const std::string scope =
      grant.scope_id ? "std::uint64_t{" + std::to_string(*grant.scope_id) + "ULL}" : "std::nullopt";
  const std::string context = grant.context.is_local()
                                  ? "ExecutionContext::local()"
                                  : "ExecutionContext{glob(" + literal(grant.context.remote_url->text()) + ")}";
  return "CommandGrant{" + scope + ", " + patterns(grant.windows) + ", " + patterns(grant.webviews) + ", " + context +
         "}";
}

void emit_commands(std::string& out, std::string_view member, const CommandMap& map) {
  for (const auto& [key, grants] : map) {
    out += "  authority." + std::string(member) + ".emplace(" + literal(key) + ", std::vector{";
    for (std::size_t i = 0; i < grants.size(); ++i) out += (i ? ",\n      " : "\n      ") + grant_expression(grants[i]);
    out += "});\n";
  }
}

std::expected<std::string, std::string> scope_expression(const ScopeLists& scope) {
  std::string out = "ScopeLists{";
  for (const auto* list : {&scope.allow, &scope.deny}) {
    out += "{";
    for (const Json& value : *list) {
      auto item = json_expression(value);
      if (!item) return item;
      out += "\n      " + *item + ",";
    }
    if (!list->empty()) out.pop_back();
    out += list == &scope.allow ? "}, " : "}";
  }
  return out + "}";
}

}  // namespace

std::expected<std::string, std::string> emit_authority_source(const webview::acl::CommandAuthority& authority) {
  std::string out(kPrologue);
  emit_commands(out, "allowed_commands", authority.allowed_commands);
  emit_commands(out, "denied_commands", authority.denied_commands);
  for (const auto& [id, scope] : authority.command_scopes) {
    auto lists = scope_expression(scope);
    if (!lists) return lists;
    out += "  authority.command_scopes.emplace(std::uint64_t{" + std::to_string(id) + "ULL}, " + *lists + ");\n";
  }
  for (const auto& [plugin, scope] : authority.global_scopes) {
    auto lists = scope_expression(scope);
    if (!lists) return lists;
    out += "  authority.global_scopes.emplace(" + literal(plugin) + ", " + *lists + ");\n";
  }
  out += std::string("  authority.app_commands_gated = ") + (authority.app_commands_gated ? "true" : "false") + ";\n";
  out += kEpilogue;
  return out;
}

}  // namespace tessavondri
