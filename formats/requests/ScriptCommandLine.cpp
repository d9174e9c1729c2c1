/*
 * Turns the words of a command line into an event and the event's reply into one line of JSON,
 * guided by the command specs of the script dictionary. BuildScriptEvent sorts the words into
 * options and direct values, and ValueOf checks each against the kind its spec names and makes the
 * descriptor. ScriptReplyAsJson goes the other way, through JsonOf. The usage texts come from the
 * same specs, so a new command or option there shows up here without further code.
 */
#include "formats/requests/ScriptCommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

namespace Requests {

namespace {

using pf::ae::Descriptor;
namespace fs = std::filesystem;

// A path as the program must get it: "~" expanded, made absolute against this directory.
std::string AbsolutePath(const std::string& path) {
  // Just "~" and "~/..." are expanded: with HOME=/home/u, "~/a" becomes "/home/u" + "/a". A form
  // such as "~name" is kept as an ordinary file name.
  std::string p = path;
  if ((p == "~" || p.rfind("~/", 0) == 0) && std::getenv("HOME"))
    p = std::string(std::getenv("HOME")) + p.substr(1);
  std::error_code ec;
  const fs::path absolute = fs::absolute(p, ec);
  // The normal form is worked out on the text alone: "/a/../b" becomes "/b" without a look at the
  // disk or at symbolic links.
  return ec ? p : absolute.lexically_normal().string();
}

// A library by the path of a file that exists, else by the name as given.
std::string LibraryReference(const std::string& text) {
  std::error_code ec;
  // A slash is enough to make the text a path, even when no such file exists; a bare name becomes
  // one just when the current directory holds an entry of that name.
  if (text.find('/') != std::string::npos || fs::exists(text, ec)) return AbsolutePath(text);
  return text;
}

// Makes the descriptor for one option or for all direct values together; what is the name that
// error messages begin with. Each return of nothing sets why first.
std::optional<Descriptor> ValueOf(ScriptValueKind kind, const std::vector<std::string>& values,
                                  const std::function<std::string()>& readStandardInput,
                                  std::string& why, std::string_view what) {
  auto one = [&]() -> std::optional<std::string> {
    if (values.size() != 1) {
      why = std::string(what) + " takes one value";
      return std::nullopt;
    }
    return values.front();
  };
  switch (kind) {
    case ScriptValueKind::kNone:
      why = std::string(what) + " takes no value";
      return std::nullopt;
    case ScriptValueKind::kText: {
      auto v = one();
      if (!v) return std::nullopt;
      // This holds for an option of the text kind as well as for a direct text. With an empty
      // readStandardInput the "-" is sent as it is.
      if (*v == "-" && readStandardInput) v = readStandardInput();
      return Descriptor::fromText(*v);
    }
    case ScriptValueKind::kPath: {
      auto v = one();
      if (!v) return std::nullopt;
      return Descriptor::fromText(AbsolutePath(*v));
    }
    case ScriptValueKind::kLibrary: {
      auto v = one();
      if (!v) return std::nullopt;
      return Descriptor::fromText(LibraryReference(*v));
    }
    case ScriptValueKind::kInteger: {
      auto v = one();
      if (!v) return std::nullopt;
      long long n = 0;
      auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), n);
      // from_chars stops at the first character that is no digit, so "12x" gives 12 with end short
      // of the text's end and is refused. A leading "+", a space and a number beyond 64 bits are
      // refused too.
      if (error != std::errc() || end != v->data() + v->size()) {
        why = std::string(what) + " takes a whole number";
        return std::nullopt;
      }
      return Descriptor::fromComp(n);
    }
    case ScriptValueKind::kIdentifiers:
    case ScriptValueKind::kPaths: {
      if (values.empty()) {
        why = std::string(what) + " takes one value or more";
        return std::nullopt;
      }
      auto item = [kind](const std::string& v) {
        return Descriptor::fromText(kind == ScriptValueKind::kPaths ? AbsolutePath(v) : v);
      };
      // A single identifier is sent as a plain text, while a single path still goes as a list of
      // one.
      if (values.size() == 1 && kind == ScriptValueKind::kIdentifiers) return item(values[0]);
      Descriptor list = Descriptor::list();
      for (const std::string& v : values)
        list.append(item(v));
      return list;
    }
  }
  return std::nullopt;
}

// The order of the tests matters: texts come before the number coercion, so that a text "12" stays
// a string, and booleans before it too, so that they print as true or false. A record prints as an
// array of its values, without its keys.
nlohmann::json JsonOf(const Descriptor& d) {
  if (d.isList() || d.isRecord()) {
    nlohmann::json array = nlohmann::json::array();
    for (const Descriptor& item : d.items())
      array.push_back(JsonOf(item));
    return array;
  }
  if (d.type() == pf::ae::kTypeUtf8 || d.type() == pf::ae::kTypeText)
    return d.toText().value_or(std::string());
  if (d.type() == pf::ae::kTypeBool) return d.toBool().value_or(false);
  if (auto n = d.coerce(pf::ae::kTypeComp); n && n->bytes().size() == 8) {
    std::int64_t v = 0;
    // The eight bytes are copied as they lie, in this machine's byte order, and the size test
    // above keeps the copy within them.
    std::copy_n(n->bytes().data(), 8, reinterpret_cast<char*>(&v));
    return v;
  }
  if (auto text = d.toText()) return *text;
  return nullptr;
}

}  // namespace

// Options are put into the event as they are met, while direct values are gathered until the end,
// as the command's kind decides how many may be given. Options and direct values may therefore
// come in any order.
std::optional<pf::ae::Event> BuildScriptEvent(const ScriptCommandSpec& spec,
                                              const std::vector<std::string>& args,
                                              Descriptor target,
                                              const std::function<std::string()>& readStandardInput,
                                              std::string& why) {
  pf::ae::Event event(spec.eventClass, spec.eventID, std::move(target));
  std::vector<std::string> direct;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
      // "--" makes the one word after it a direct value, even if that word starts with "--": "--
      // --odd" gives "--odd". As the last word, "--" is itself a direct value.
      direct.push_back(arg == "--" && i + 1 < args.size() ? args[++i] : arg);
      continue;
    }
    const std::string option = arg.substr(2);
    auto it = std::find_if(spec.arguments.begin(), spec.arguments.end(),
                           [&](const ScriptArgumentSpec& a) { return a.option == option; });
    if (it == spec.arguments.end()) {
      why = std::string(spec.name) + " has no option --" + option;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      why = "--" + option + " needs a value";
      return std::nullopt;
    }
    // An option takes exactly the next word, whatever it looks like, so "--field --x" gives the
    // option field the value "--x".
    auto value = ValueOf(it->kind, {args[++i]}, readStandardInput, why, "--" + option);
    if (!value) return std::nullopt;
    event.putParam(it->code, std::move(*value));
  }
  if (!direct.empty()) {
    auto value = ValueOf(spec.direct, direct, readStandardInput, why, spec.name);
    if (!value) return std::nullopt;
    event.putParam(spec.directCode, std::move(*value));
  } else if (spec.directRequired) {
    why = std::string(spec.name) + " needs " + std::string(spec.directHelp);
    return std::nullopt;
  }
  // Checked on the finished event, when every option has been read.
  for (const ScriptArgumentSpec& a : spec.arguments)
    if (a.required && !event.hasParam(a.code)) {
      why = std::string(spec.name) + " needs --" + std::string(a.option);
      return std::nullopt;
    }
  return event;
}

ScriptOutput ScriptReplyAsJson(const pf::ae::Event& reply) {
  ScriptOutput out;
  if (const pf::ae::Status number = reply.errorNumber(); number != 0) {
    out.failed = true;
    nlohmann::json error;
    const Descriptor* text = reply.param(pf::ae::kKeyErrorString);
    error["error"] = text ? text->toText().value_or(std::string()) : std::string();
    error["number"] = number;
    // The replace handler puts U+FFFD for bytes that are not valid UTF-8; the default handler
    // would throw on them.
    out.json = error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return out;
  }
  const Descriptor* result = reply.param(pf::ae::kKeyDirectObject);
  out.json = result ? JsonOf(*result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                    : "null";
  return out;
}

std::string ScriptUsage(const ScriptCommandSpec& spec) {
  std::ostringstream out;
  out << "  " << spec.name;
  if (!spec.directHelp.empty()) out << ' ' << spec.directHelp;
  for (const ScriptArgumentSpec& a : spec.arguments) {
    out << ' ' << (a.required ? "" : "[") << "--" << a.option << ' ';
    std::string placeholder(a.option);
    // The placeholder is the option in capitals, so the command find prints as "find TEXT [--field
    // FIELD] [--constraint CONSTRAINT]".
    std::transform(placeholder.begin(), placeholder.end(), placeholder.begin(),
                   [](char c) { return c == '-' ? '-' : static_cast<char>(std::toupper(c)); });
    out << placeholder << (a.required ? "" : "]");
  }
  out << "\n      " << spec.help << "\n";
  return out.str();
}

std::string ScriptUsage() {
  std::string all;
  for (const ScriptCommandSpec& spec : ScriptCommands())
    all += ScriptUsage(spec);
  return all;
}

}  // namespace Requests
