#include "foundation/Common/CaughtFailure.h"

#include <cstdint>
#include <cstring>
#include <exception>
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

void LogCaught(std::source_location where) noexcept {
  try {
    std::string_view file = where.file_name();
    // Paths from the repository root read the same in every build tree.
    for (std::string_view top :
         {"/app/", "/wordaddin/", "/formats/", "/platform/", "/foundation/", "/engine/"}) {
      if (auto at = file.rfind(top); at != std::string_view::npos) {
        file.remove_prefix(at + 1);
        break;
      }
    }
    std::string line = "caught at ";
    line.append(file).append(":").append(std::to_string(where.line()));
    line.append(" (").append(where.function_name()).append("): ").append(DescribeCaught());
    pf::Runtime::current().log(line);
  } catch (...) {
    // Logging failed too (no runtime, no memory): nothing more can be done here.
  }
}

}  // namespace Common
