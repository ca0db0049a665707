// Every key the application hands to fnd::localized has an entry in app/strings.json: a missing
// entry shows the raw key to the user, and comparing a screen's text with localized(key) in a test
// cannot notice it (both sides give the key back).
//
// The sources are read as text. Each localized(...) call's argument gives its keys: the string
// literals in it (also both sides of a condition); or, when it names something, what that name
// holds: a constant or table initialised with texts, the texts assigned to a local, the texts a
// helper's callers pass for the parameter it forwards, the texts a function returns, a field of a
// table of records. A call whose keys cannot be told that way fails too: write the key where the
// scan can read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

namespace fs = std::filesystem;

namespace {

struct Source {
  std::string path;  // relative to the source root
  std::string code;  // comments blanked, literals and line breaks kept
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool isIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The end (one past the closing quote) of the literal that starts at i ('"' or '\''), or of a raw
// literal R"delim( ... )delim".
std::size_t literalEnd(const std::string& s, std::size_t i) {
  if (s[i] == '"' && i > 0 && s[i - 1] == 'R') {
    const std::size_t open = s.find('(', i);
    if (open == std::string::npos) return s.size();
    const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
    const std::size_t end = s.find(close, open);
    return end == std::string::npos ? s.size() : end + close.size();
  }
  const char quote = s[i];
  for (std::size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] == '\\') {
      ++j;
    } else if (s[j] == quote || s[j] == '\n') {
      return j + 1;
    }
  }
  return s.size();
}

bool startsLiteral(const std::string& s, std::size_t i) {
  if (s[i] == '"') return true;
  // A character literal, not a digit separator (1'000).
  return s[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1])));
}

std::string stripComments(const std::string& s) {
  std::string out = s;
  for (std::size_t i = 0; i < s.size();) {
    if (startsLiteral(s, i)) {
      i = literalEnd(s, i);
    } else if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') out[i++] = ' ';
    } else if (s.compare(i, 2, "/*") == 0) {
      const std::size_t end = std::min(s.size(), s.find("*/", i + 2) == std::string::npos ? s.size() : s.find("*/", i + 2) + 2);
      for (; i < end; ++i) {
        if (out[i] != '\n') out[i] = ' ';
      }
    } else {
      ++i;
    }
  }
  return out;
}

// The position of the bracket closing the one at `open`, or npos.
std::size_t matchClose(const std::string& s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size();) {
    if (startsLiteral(s, i)) {
      i = literalEnd(s, i);
      continue;
    }
    const char c = s[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) return i;
    }
    ++i;
  }
  return std::string::npos;
}

// The values of the string literals in a piece of code (character literals skipped).
std::vector<std::string> literalsIn(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    if (!startsLiteral(s, i)) {
      ++i;
      continue;
    }
    const std::size_t end = literalEnd(s, i);
    if (s[i] == '"') {
      const bool raw = i > 0 && s[i - 1] == 'R';
      std::string text = s.substr(i + 1, end - i - 2);
      if (raw) {
        const std::size_t open = text.find('(');
        text = text.substr(open + 1, text.size() - 2 * open - 2);
      } else {
        std::string plain;
        for (std::size_t j = 0; j < text.size(); ++j) {
          if (text[j] == '\\' && j + 1 < text.size()) ++j;
          plain += text[j];
        }
        text = plain;
      }
      out.push_back(text);
    }
    i = end;
  }
  return out;
}

// Top-level pieces of a list ("a, f(b, c), {d, e}" gives three).
std::vector<std::string> splitTopLevel(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (startsLiteral(s, i)) {
      i = literalEnd(s, i);
      continue;
    }
    const char c = s[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  out.push_back(s.substr(start));
  return out;
}

std::string trim(std::string s) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// Positions of the word `word` in s (not part of a longer identifier).
std::vector<std::size_t> wordsAt(const std::string& s, const std::string& word) {
  std::vector<std::size_t> out;
  for (std::size_t i = s.find(word); i != std::string::npos; i = s.find(word, i + 1)) {
    const bool before = i > 0 && isIdent(s[i - 1]);
    const bool after = i + word.size() < s.size() && isIdent(s[i + word.size()]);
    if (!before && !after) out.push_back(i);
  }
  return out;
}

std::size_t skipSpace(const std::string& s, std::size_t i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

std::size_t skipSpaceBack(const std::string& s, std::size_t i) {  // i: one past; gives one past
  while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1]))) --i;
  return i;
}

std::string wordBefore(const std::string& s, std::size_t end) {
  std::size_t b = end;
  while (b > 0 && isIdent(s[b - 1])) --b;
  return s.substr(b, end - b);
}

// The expression after "=" at i: up to ';' or a top-level ',' or an unbalanced ')'.
std::string expressionAt(const std::string& s, std::size_t i) {
  int depth = 0;
  std::size_t j = i;
  for (; j < s.size();) {
    if (startsLiteral(s, j)) {
      j = literalEnd(s, j);
      continue;
    }
    const char c = s[j];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) break;
      --depth;
    }
    if ((c == ';' || c == ',') && depth == 0) break;
    ++j;
  }
  return s.substr(i, j - i);
}

class KeyScan {
 public:
  explicit KeyScan(std::vector<Source> sources) : sources_(std::move(sources)) {}

  // Keys of every call, by "file:line"; calls whose keys cannot be told land in `unknown`.
  void run() {
    for (const Source& src : sources_) {
      for (std::size_t at : wordsAt(src.code, "localized")) {
        const std::size_t open = skipSpace(src.code, at + 9);
        if (open >= src.code.size() || src.code[open] != '(') continue;
        const std::size_t close = matchClose(src.code, open);
        if (close == std::string::npos) continue;
        const std::string where = src.path + ":" + std::to_string(lineOf(src, at));
        auto keys = keysOf(src, at, trim(src.code.substr(open + 1, close - open - 1)), 0, flagBefore(src, at));
        if (!keys || keys->empty()) {
          unknown.push_back(where + "  localized(" + trim(src.code.substr(open + 1, close - open - 1)) + ")");
          continue;
        }
        for (const auto& k : *keys) found[k].insert(where);
      }
    }
  }

  std::map<std::string, std::set<std::string>> found;
  std::vector<std::string> unknown;

 private:
  using Keys = std::optional<std::set<std::string>>;

  static int lineOf(const Source& src, std::size_t pos) {
    return 1 + static_cast<int>(std::count(src.code.begin(), src.code.begin() + static_cast<long>(pos), '\n'));
  }

  // "row.localised ? fnd::localized(...)": the field that decides whether a table row is looked up.
  static std::string flagBefore(const Source& src, std::size_t at) {
    std::size_t e = skipSpaceBack(src.code, at);
    if (e >= 5 && src.code.compare(e - 5, 5, "fnd::") == 0) e = skipSpaceBack(src.code, e - 5);
    if (e == 0 || src.code[e - 1] != '?') return {};
    e = skipSpaceBack(src.code, e - 1);
    const std::string field = wordBefore(src.code, e);
    const std::size_t b = e - field.size();
    return b > 0 && src.code[b - 1] == '.' ? field : std::string();
  }

  Keys keysOf(const Source& src, std::size_t at, std::string expr, int depth, const std::string& flag = {}) {
    if (depth > 6) return std::nullopt;
    expr = trim(expr);
    // A condition: the keys of both branches, each told on its own (a literal on one side must not
    // hide a constant on the other).
    if (const auto branches = conditionalBranches(expr)) {
      std::set<std::string> keys;
      for (const std::string& branch : {branches->first, branches->second}) {
        auto more = keysOf(src, at, branch, depth + 1, flag);
        if (!more) return std::nullopt;
        keys.insert(more->begin(), more->end());
      }
      return keys;
    }
    const auto lits = literalsIn(expr);
    if (!lits.empty()) return std::set<std::string>(lits.begin(), lits.end());
    while (!expr.empty() && (expr.front() == '*' || expr.front() == '&')) expr = trim(expr.substr(1));
    for (const char* tail : {".c_str()", ".data()"}) {
      if (expr.size() > std::string(tail).size() && expr.ends_with(tail)) expr.resize(expr.size() - std::string(tail).size());
    }
    if (expr.empty()) return std::nullopt;
    // A call: what the function returns.
    if (expr.back() == ')') {
      std::string name = trim(expr.substr(0, expr.find('(')));
      const std::size_t cut = name.find_last_of(":.>");
      if (cut != std::string::npos) name = name.substr(cut + 1);
      return functionKeys(name, depth);
    }
    if (expr.back() == ']') expr = trim(expr.substr(0, expr.find('[')));
    // A field of a record: the tables of that record in the file.
    if (const std::size_t cut = expr.find_last_of(".>"); cut != std::string::npos && expr.find("::") == std::string::npos) {
      return fieldKeys(src, expr.substr(cut + 1), flag);
    }
    if (const std::size_t q = expr.rfind("::"); q != std::string::npos) expr = expr.substr(q + 2);
    for (char c : expr) {
      if (!isIdent(c)) return std::nullopt;
    }
    return nameKeys(src, at, expr, depth);
  }

  // "c ? a : b" at the top level of an expression: a and b (nested conditions stay in b).
  static std::optional<std::pair<std::string, std::string>> conditionalBranches(const std::string& s) {
    int depth = 0;
    std::size_t question = std::string::npos;
    int nested = 0;
    for (std::size_t i = 0; i < s.size();) {
      if (startsLiteral(s, i)) {
        i = literalEnd(s, i);
        continue;
      }
      const char c = s[i];
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') --depth;
      if (depth == 0 && c == '?') {
        if (question == std::string::npos) {
          question = i;
        } else {
          ++nested;
        }
      }
      if (depth == 0 && c == ':' && question != std::string::npos) {
        if (i + 1 < s.size() && s[i + 1] == ':') {  // a scope, not the branch
          i += 2;
          continue;
        }
        if (nested == 0) return std::pair{trim(s.substr(question + 1, i - question - 1)), trim(s.substr(i + 1))};
        --nested;
      }
      ++i;
    }
    return std::nullopt;
  }

  // What a name holds at `at`: the nearest declaration before it (an initialiser, a range, a
  // parameter) and the assignments between that declaration and `at`.
  Keys nameKeys(const Source& src, std::size_t at, const std::string& name, int depth) {
    const std::string& s = src.code;
    std::set<std::string> keys;
    auto positions = wordsAt(s, name);
    std::reverse(positions.begin(), positions.end());
    for (std::size_t p : positions) {
      if (p >= at) continue;
      const std::size_t b = skipSpaceBack(s, p);
      if (b > 0 && (s[b - 1] == '.' || (b > 1 && s[b - 1] == '>' && s[b - 2] == '-'))) continue;
      std::size_t n = skipSpace(s, p + name.size());
      if (n < s.size() && s[n] == '[') {
        const std::size_t c = matchClose(s, n);
        if (c == std::string::npos) continue;
        n = skipSpace(s, c + 1);
      }
      const std::string before = wordBefore(s, b);
      // After a type, or after "Class::" in a definition; a single ':' (the branch of a condition, an
      // initialiser list) declares nothing.
      const bool declared = b > 0 &&
                            (isIdent(s[b - 1]) || s[b - 1] == '*' || s[b - 1] == '&' || s[b - 1] == '>' ||
                             (b > 1 && s[b - 1] == ':' && s[b - 2] == ':')) &&
                            before != "return" && before != "case" && before != "else";
      // name = {...}, name {...}, name = expression
      if (n < s.size() && (s[n] == '{' || (s[n] == '=' && n + 1 < s.size() && s[n + 1] != '='))) {
        std::size_t v = s[n] == '{' ? n : skipSpace(s, n + 1);
        if (v < s.size() && s[v] == '{') {
          const std::size_t c = matchClose(s, v);
          if (c == std::string::npos) return std::nullopt;
          const auto lits = literalsIn(s.substr(v, c - v));
          keys.insert(lits.begin(), lits.end());
        } else {
          auto more = keysOf(src, v, expressionAt(s, v), depth + 1);
          if (!more) return std::nullopt;
          keys.insert(more->begin(), more->end());
        }
        if (declared) return keys;
        continue;
      }
      // for (... name : range)
      if (n < s.size() && s[n] == ':' && (n + 1 >= s.size() || s[n + 1] != ':') && declared) {
        const std::size_t forOpen = s.rfind("for", p);
        const std::size_t paren = forOpen == std::string::npos ? std::string::npos : s.find('(', forOpen);
        const std::size_t close = paren == std::string::npos ? std::string::npos : matchClose(s, paren);
        if (close == std::string::npos || close < n) return std::nullopt;
        auto more = keysOf(src, n, s.substr(n + 1, close - n - 1), depth + 1);
        if (!more) return std::nullopt;
        keys.insert(more->begin(), more->end());
        return keys;
      }
      // A parameter: "(…, const char* name)" or "(… name, …)" of a function or lambda defined here.
      if (declared && n < s.size() && (s[n] == ',' || s[n] == ')')) {
        auto more = parameterKeys(src, p, depth);
        if (!more) return std::nullopt;
        keys.insert(more->begin(), more->end());
        return keys;
      }
      if (declared && n < s.size() && s[n] == ';') return keys.empty() ? Keys() : Keys(keys);
    }
    // Not declared in this file: a class constant defined in its own source.
    for (const Source& other : sources_) {
      if (&other == &src) continue;
      for (std::size_t p : wordsAt(other.code, name)) {
        const std::size_t b = skipSpaceBack(other.code, p);
        if (b < 2 || other.code[b - 1] != ':' || other.code[b - 2] != ':') continue;
        auto more = nameKeys(other, other.code.size(), name, depth + 1);
        if (more) return more;
      }
    }
    return keys.empty() ? Keys() : Keys(keys);
  }

  // The texts passed for a parameter by the calls of its function in the same file.
  Keys parameterKeys(const Source& src, std::size_t param, int depth) {
    const std::string& s = src.code;
    // The parameter list around it.
    int level = 0;
    std::size_t open = std::string::npos;
    for (std::size_t i = param; i-- > 0;) {
      if (s[i] == ')') ++level;
      if (s[i] == '(') {
        if (level == 0) {
          open = i;
          break;
        }
        --level;
      }
    }
    if (open == std::string::npos) return std::nullopt;
    const std::size_t close = matchClose(s, open);
    if (close == std::string::npos) return std::nullopt;
    const auto params = splitTopLevel(s.substr(open + 1, close - open - 1));
    std::size_t index = 0, offset = open + 1;
    for (; index < params.size(); ++index) {
      if (param < offset + params[index].size()) break;
      offset += params[index].size() + 1;
    }
    if (index == params.size()) return std::nullopt;
    // The function's name, or the lambda's ("auto name = [...](...)").
    std::size_t e = skipSpaceBack(s, open);
    std::string function;
    if (e > 0 && s[e - 1] == ']') {
      const std::size_t eq = s.rfind('=', e);
      function = wordBefore(s, skipSpaceBack(s, eq));
    } else {
      function = wordBefore(s, e);
    }
    if (function.empty()) return std::nullopt;
    std::set<std::string> keys;
    bool any = false;
    for (std::size_t p : wordsAt(s, function)) {
      const std::size_t o = skipSpace(s, p + function.size());
      if (o >= s.size() || s[o] != '(' || o == open) continue;
      const std::size_t c = matchClose(s, o);
      if (c == std::string::npos) continue;
      // Another definition (a declaration's or a definition's own parameters) is no call.
      const std::size_t after = skipSpace(s, c + 1);
      if (after < s.size() && (s[after] == '{' || s[after] == ';') && wordBefore(s, skipSpaceBack(s, p)) != "return" &&
          isIdent(s[skipSpaceBack(s, p) - 1])) {
        continue;
      }
      const auto args = splitTopLevel(s.substr(o + 1, c - o - 1));
      if (args.size() <= index) continue;
      auto more = keysOf(src, o, args[index], depth + 1);
      if (!more) return std::nullopt;
      keys.insert(more->begin(), more->end());
      any = true;
    }
    return any ? Keys(keys) : Keys();
  }

  // The texts the functions of that name return (every definition in the sources).
  Keys functionKeys(const std::string& name, int depth) {
    std::set<std::string> keys;
    bool any = false;
    for (const Source& src : sources_) {
      const std::string& s = src.code;
      for (std::size_t p : wordsAt(s, name)) {
        const std::size_t o = skipSpace(s, p + name.size());
        if (o >= s.size() || s[o] != '(') continue;
        const std::size_t c = matchClose(s, o);
        if (c == std::string::npos) continue;
        std::size_t body = skipSpace(s, c + 1);
        while (body < s.size() && isIdent(s[body])) {  // const, override, noexcept
          while (body < s.size() && isIdent(s[body])) ++body;
          body = skipSpace(s, body);
        }
        if (body >= s.size() || s[body] != '{') continue;
        const std::size_t end = matchClose(s, body);
        if (end == std::string::npos) continue;
        const std::string text = s.substr(body, end - body);
        for (std::size_t r : wordsAt(text, "return")) {
          auto more = keysOf(src, body + r, expressionAt(text, r + 6), depth + 1);
          if (more) keys.insert(more->begin(), more->end());
        }
        any = true;
      }
    }
    return any && !keys.empty() ? Keys(keys) : Keys();
  }

  // The texts in one field of the tables of records declared in the file. When the lookup depends
  // on a flag field, rows whose flag is false are not looked up.
  Keys fieldKeys(const Source& src, const std::string& field, const std::string& flag) {
    const std::string& s = src.code;
    std::set<std::string> keys;
    bool any = false;
    for (std::size_t p : wordsAt(s, "struct")) {
      const std::size_t nameAt = skipSpace(s, p + 6);
      std::size_t nameEnd = nameAt;
      while (nameEnd < s.size() && isIdent(s[nameEnd])) ++nameEnd;
      const std::string record = s.substr(nameAt, nameEnd - nameAt);
      const std::size_t open = skipSpace(s, nameEnd);
      if (record.empty() || open >= s.size() || s[open] != '{') continue;
      const std::size_t close = matchClose(s, open);
      if (close == std::string::npos) continue;
      // Fields in order: declarations of the body (member functions have parentheses).
      std::vector<std::string> fields;
      std::string body = s.substr(open + 1, close - open - 1);
      std::size_t start = 0;
      for (std::size_t i = 0; i <= body.size(); ++i) {
        if (i < body.size() && body[i] != ';') continue;
        std::string decl = trim(body.substr(start, i - start));
        start = i + 1;
        if (decl.empty() || decl.find('(') != std::string::npos) continue;
        if (const std::size_t eq = decl.find('='); eq != std::string::npos) decl = trim(decl.substr(0, eq));
        if (const std::size_t br = decl.find('{'); br != std::string::npos) decl = trim(decl.substr(0, br));
        for (const auto& part : splitTopLevel(decl)) fields.push_back(wordBefore(trim(part), trim(part).size()));
      }
      const auto at = std::find(fields.begin(), fields.end(), field);
      if (at == fields.end()) continue;
      const std::size_t index = static_cast<std::size_t>(at - fields.begin());
      const auto flagAt = std::find(fields.begin(), fields.end(), flag);
      // Tables of the record: "record name[] = {{...}, ...}" and the like.
      for (std::size_t q : wordsAt(s, record)) {
        if (q == nameAt) continue;
        std::size_t t = skipSpace(s, q + record.size());
        if (t < s.size() && s[t] == '>') t = skipSpace(s, t + 1);  // std::vector<record>
        while (t < s.size() && isIdent(s[t])) ++t;
        t = skipSpace(s, t);
        if (t < s.size() && s[t] == '[') t = skipSpace(s, matchClose(s, t) + 1);
        if (t < s.size() && s[t] == '=') t = skipSpace(s, t + 1);
        if (t >= s.size() || s[t] != '{') continue;
        const std::size_t end = matchClose(s, t);
        if (end == std::string::npos) continue;
        for (const auto& row : splitTopLevel(s.substr(t + 1, end - t - 1))) {
          const std::string r = trim(row);
          if (r.size() < 2 || r.front() != '{') continue;
          const auto values = splitTopLevel(r.substr(1, r.size() - 2));
          if (flagAt != fields.end()) {
            const std::size_t fi = static_cast<std::size_t>(flagAt - fields.begin());
            if (fi < values.size() && trim(values[fi]) == "false") continue;
          }
          if (index >= values.size()) continue;
          const auto lits = literalsIn(values[index]);
          keys.insert(lits.begin(), lits.end());
          any = true;
        }
      }
    }
    return any ? Keys(keys) : Keys();
  }

  std::vector<Source> sources_;
};

std::vector<Source> applicationSources(const fs::path& root) {
  std::vector<Source> out;
  for (const char* folder : {"platform", "core", "shell", "home", "automation", "camera-client", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file()) continue;
      const fs::path& p = entry.path();
      const std::string rel = fs::relative(p, root).generic_string();
      if (p.extension() != ".cpp" && p.extension() != ".h") continue;
      // Tests compare with localized(key) and may look up texts that are no keys on purpose; the
      // lookup itself is not a user of the table.
      if (rel.find("/tests/") != std::string::npos || rel.starts_with("platform/foundation/localization")) continue;
      out.push_back({rel, stripComments(readFile(p))});
    }
  }
  return out;
}

// The scan on a made-up source: a constant, a table and a literal each reach a call through a
// condition, one branch beside the other.
TEST(StringsTableScan, TellsTheKeysOfBothBranchesOfACondition) {
  const std::string code = R"code(
constexpr const char* kFar = "far_key";
static const char* const kTable[] = {"table_a", "table_b"};
void show(bool flag, int i) {
  label->setText(fnd::localized("plain_key"));
  label->setText(fnd::localized(flag ? "near_key" : kFar));
  label->setText(fnd::localized(flag ? kTable[i] : i > 1 ? std::string("scoped_key") : kFar));
}
)code";
  KeyScan scan({{"made_up.cpp", stripComments(code)}});
  scan.run();
  std::set<std::string> keys;
  for (const auto& [key, where] : scan.found) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"far_key", "near_key", "plain_key", "scoped_key", "table_a", "table_b"}));
  for (const auto& call : scan.unknown) ADD_FAILURE() << "not told: " << call;
}

TEST(StringsTableIntegration, EveryKeyTheApplicationLooksUpHasAnEntry) {
  const fs::path root = SMARTHOME_SOURCE_DIR;
  const auto table = fnd::parse(readFile(SMARTHOME_STRINGS_FILE));
  ASSERT_TRUE(table && table->is_object()) << "app/strings.json does not read as one object";
  KeyScan scan(applicationSources(root));
  scan.run();
  // The scan itself must see the application's lookups: a reader that found nothing passes always.
  ASSERT_GT(scan.found.size(), 100u);
  // One key of each way a key reaches a call: a literal, a condition, a constant table, a local
  // assigned in a switch and returned, a helper's parameter, a record table's field, a function's
  // returned text.
  for (const char* known : {"tips", "modifying_device", "str_music_dlna", "January", "week_mon", "PPPPStatusOnline",
                            "login_user_name", "camera_account", "remote", "Add_success"}) {
    EXPECT_TRUE(scan.found.count(known)) << known << " was not found among the application's keys";
  }
  // A table row whose flag says it is shown as written is no key.
  EXPECT_FALSE(scan.found.count("互控开关"));
  for (const auto& [key, where] : scan.found) {
    // The empty text is looked up as itself: a blank row title, nothing the table could word.
    if (key.empty()) continue;
    EXPECT_TRUE(table->contains(key)) << "\"" << key << "\" has no entry in app/strings.json; used at " << *where.begin();
  }
  for (const auto& call : scan.unknown) ADD_FAILURE() << "which keys reach this call cannot be told: " << call;
}

}  // namespace
