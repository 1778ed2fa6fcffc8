/*
 * Turns a connection text into a HistoryAddress and its remaining options into the text for the
 * database driver. ParseHistoryAddress picks the URI or the word parser by the scheme at the
 * start; both hand keywords to Assign, which sorts them into the named fields or the options.
 * DriverConnectOptions later quotes those options, while the named fields are left for the caller
 * to pass on separately. After a failed parse the address may be partly filled and should not be
 * used.
 */
#include "history_address.h"

#include <algorithm>
#include <cctype>

namespace qv {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "%41" to "A" (4 * 16 + 1 = 65). A "+" stays a plus sign.
bool PercentDecode(const std::string& text, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two more characters must exist, so "%4" at the end of the text fails. A bad first digit
    // makes low -1 too, and the one test below covers both.
    const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0) {
      error = "a \"%\" not followed by two hexadecimal digits";
      return false;
    }
    const char c = static_cast<char>(high * 16 + low);
    // libpq stops a value at a NUL; a silently shortened name would reach another server.
    // (No message here quotes the text: it may hold a password.)
    if (c == '\0') {
      error = "a percent-encoded NUL (%00)";
      return false;
    }
    out += c;
    i += 2;
  }
  return true;
}

// Sorts a keyword into the named fields or the options.
void Assign(HistoryAddress& address, const std::string& key, const std::string& value) {
  if (key == "host") {
    address.host = value;
  } else if (key == "dbname") {
    address.database = value;
  } else if (key == "user") {
    address.user = value;
  } else if (key == "password") {
    address.password = value;
  } else {
    // A repeated keyword takes the last value but keeps its first position, so each keyword occurs
    // once in the options.
    for (auto& [k, v] : address.options) {
      if (k == key) {
        v = value;
        return;
      }
    }
    address.options.emplace_back(key, value);
  }
}

// Cuts the text at its separators before decoding, so an encoded separator such as "%26" can stand
// inside a value. The query is applied last and overrides what the earlier parts gave, which is
// how "?host=" names a socket folder.
bool ParseUri(const std::string& text, size_t schemeLength, HistoryAddress& address,
              std::string& error) {
  std::string rest = text.substr(schemeLength);
  std::string query;
  if (const size_t q = rest.find('?'); q != std::string::npos) {
    query = rest.substr(q + 1);
    rest.resize(q);
  }
  std::string path;
  if (const size_t slash = rest.find('/'); slash != std::string::npos) {
    path = rest.substr(slash + 1);
    rest.resize(slash);
  }
  std::string decoded;
  // The last "@" ends the user part, so a password may hold a plain "@". The first ":" ends the
  // user name, so a password may hold ":" as well.
  if (const size_t at = rest.rfind('@'); at != std::string::npos) {
    const std::string userSpec = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const size_t colon = userSpec.find(':');
    if (!PercentDecode(userSpec.substr(0, colon), decoded, error)) return false;
    if (!decoded.empty()) address.user = decoded;
    if (colon != std::string::npos) {
      if (!PercentDecode(userSpec.substr(colon + 1), decoded, error)) return false;
      address.password = decoded;
    }
  }
  // Host part: host[:port], an IPv6 address in brackets, or a list of them separated by ",".
  std::string hosts, ports;
  bool anyPort = false;
  // Hosts and ports grow as two lists with matching positions: "a:5432,b" gives hosts "a,b" and
  // ports "5432,", where the empty place stands for b's default port. Brackets keep the colons of
  // an IPv6 address from being taken for the port's: "[::1]:5433" gives host "::1" and port
  // "5433".
  for (size_t i = 0, n = 0; i < rest.size(); ++n) {
    std::string host, port;
    if (rest[i] == '[') {
      const size_t close = rest.find(']', i);
      if (close == std::string::npos) {
        error = "an IPv6 address without its \"]\"";
        return false;
      }
      host = rest.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const size_t end = std::min(rest.find_first_of(":,", i), rest.size());
      host = rest.substr(i, end - i);
      i = end;
    }
    if (i < rest.size() && rest[i] == ':') {
      const size_t end = std::min(rest.find(',', i), rest.size());
      port = rest.substr(i + 1, end - i - 1);
      i = end;
    }
    if (i < rest.size() && rest[i] == ',') ++i;
    if (!PercentDecode(host, decoded, error)) return false;
    hosts += (n == 0 ? "" : ",") + decoded;
    ports += (n == 0 ? "" : ",") + port;
    anyPort = anyPort || !port.empty();
  }
  if (!hosts.empty() && hosts.find_first_not_of(',') != std::string::npos) address.host = hosts;
  if (anyPort) Assign(address, "port", ports);
  if (!path.empty()) {
    if (!PercentDecode(path, decoded, error)) return false;
    address.database = decoded;
  }
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      error = "a parameter without \"=\"";
      return false;
    }
    std::string key, value;
    if (!PercentDecode(pair.substr(0, eq), key, error) ||
        !PercentDecode(pair.substr(eq + 1), value, error)) {
      return false;
    }
    Assign(address, key, value);
  }
  return true;
}

// Reads words as libpq does: blanks may surround the "=", a value with blanks needs single quotes,
// and a backslash takes the next character literally, quoted or not.
bool ParseWords(const std::string& text, HistoryAddress& address, std::string& error) {
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  skipBlanks();
  if (i == text.size()) {
    error = "the connection text is empty";
    return false;
  }
  while (i < text.size()) {
    const size_t eq = text.find('=', i);
    std::string key = eq == std::string::npos ? "" : text.substr(i, eq - i);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    // A blank inside the key means a word without "=" came before it, as in "history dbname=qv".
    if (eq == std::string::npos || key.empty() || key.find_first_of(" \t") != std::string::npos) {
      error = "neither a postgresql:// URI nor key=value words";
      return false;
    }
    i = eq + 1;
    // Blanks after "=" are skipped even when no value follows: "host= dbname=qv" gives host the
    // value "dbname=qv". An empty value before another word is written as ''.
    skipBlanks();
    std::string value;
    if (i < text.size() && text[i] == '\'') {
      ++i;
      for (;; ++i) {
        if (i >= text.size()) {
          error = "a quoted value without its closing quote";
          return false;
        }
        if (text[i] == '\'') break;
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      ++i;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i++];
      }
    }
    Assign(address, key, value);
    skipBlanks();
  }
  return true;
}

}  // namespace

// The address is reset first, so nothing of an earlier parse remains. The schemes are matched in
// lower case.
bool ParseHistoryAddress(const std::string& text, HistoryAddress& address, std::string& error) {
  address = HistoryAddress{};
  for (const char* scheme : {"postgresql://", "postgres://"}) {
    if (text.starts_with(scheme)) return ParseUri(text, std::string(scheme).size(), address, error);
  }
  return ParseWords(text, address, error);
}

// Port "5432" and sslmode "require" become port='5432';sslmode='require'. The value it's is
// written as 'it\'s'.
bool DriverConnectOptions(const HistoryAddress& address, std::string& options, std::string& error) {
  options.clear();
  for (const auto& [key, value] : address.options) {
    // Quoting protects the value but not the key, so a key with any character that has a meaning
    // in the joined text is refused. The message names the key and leaves out the value.
    if (key.find_first_of("; ='\\") != std::string::npos || value.find(';') != std::string::npos) {
      error = "the connection keyword \"" + key + "\" cannot be passed on (\";\" in it)";
      return false;
    }
    std::string quoted = "'";
    for (const char c : value) {
      if (c == '\'' || c == '\\') quoted += '\\';
      quoted += c;
    }
    options += (options.empty() ? "" : ";") + key + "=" + quoted + "'";
  }
  return true;
}

}  // namespace qv
