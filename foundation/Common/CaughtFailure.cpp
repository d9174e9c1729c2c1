#include "foundation/Common/CaughtFailure.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <string_view>

#include "mfc/CException.h"
#include "pf/Runtime.h"

namespace Common {

std::string DescribeCaught() {
  std::exception_ptr caught = std::current_exception();
  if (!caught) return "no exception";
  try {
    std::rethrow_exception(caught);
  } catch (const std::exception& e) {
    return e.what();
  } catch (MacMFC::CException* e) {
    wchar_t text[512] = {};
    if (e && e->GetErrorMessage(text, 512)) {
      std::string narrow;
      // The log is ASCII-safe: characters outside it are shown as '?'.
      for (const wchar_t* p = text; *p; ++p)
        narrow += (*p > 0 && *p < 0x80) ? static_cast<char>(*p) : '?';
      return "MFC exception: " + narrow;
    }
    return "MFC exception";
  } catch (std::int64_t code) {
    return "code " + std::to_string(code);
  } catch (int code) {
    return "code " + std::to_string(code);
  } catch (short code) {
    return "code " + std::to_string(code);
  } catch (unsigned code) {
    return "code " + std::to_string(code);
  } catch (const char* text) {
    return text ? text : "null text";
  } catch (const std::string& text) {
    return text;
  } catch (...) {
    return "an exception of a type the log cannot show";
  }
}

namespace {

// "app/x/File.cpp:12 (function)": paths from the repository root read the same in every build
// tree.
std::string CaughtPlaceOf(const CatchPlace& where) {
  std::string_view file = where.file;
  for (std::string_view top :
       {"/app/", "/wordaddin/", "/formats/", "/platform/", "/foundation/", "/engine/"}) {
    if (auto at = file.rfind(top); at != std::string_view::npos) {
      file.remove_prefix(at + 1);
      break;
    }
  }
  std::string place(file);
  place.append(":").append(std::to_string(where.line));
  place.append(" (").append(where.function).append(")");
  return place;
}

void LogCaughtLine(const CatchPlace& where, std::string_view said) noexcept {
  try {
    std::string line = "caught at ";
    line.append(CaughtPlaceOf(where)).append(": ").append(said);
    pf::Runtime::current().log(line);
  } catch (...) {
    // Logging failed too (no runtime, no memory): nothing more can be done here.
  }
}

}  // namespace

void LogCaught(CatchPlace where) noexcept {
  try {
    LogCaughtLine(where, DescribeCaught());
  } catch (...) {
    // Not even the description could be made (no memory): nothing more can be done here.
  }
}

void LogCaughtOnce(CatchPlace where) noexcept {
  try {
    static std::mutex lock;
    static std::set<std::pair<std::string, std::uint_least32_t>> logged;
    {
      std::lock_guard hold(lock);
      if (!logged.emplace(where.file, where.line).second) return;
    }
    LogCaughtLine(where, DescribeCaught() + " (later failures here are not logged)");
  } catch (...) {
    // No memory for the place or the line: nothing more can be done here.
  }
}

void CaughtTally::Log(CatchPlace where) noexcept {
  if (count_++ == 0) {
    first_ = where;
    LogCaught(where);
  }
}

CaughtTally::~CaughtTally() {
  if (count_ < 2) return;
  try {
    LogCaughtLine(first_, std::to_string(count_ - 1) + " more failures in the same operation");
  } catch (...) {
    // No memory for the line: nothing more can be done here.
  }
}

}  // namespace Common
