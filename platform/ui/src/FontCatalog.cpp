/*
 * Decides which fonts exist: a table gives each family its set of trait combinations, and font()
 * makes a Font only for a combination in that set. Fonts are cached by family, size and traits, so
 * equal requests share one object. A name is tried as a whole family first and then split into
 * family and face suffix. The lock guards the table and the cache; methods here take it for one
 * step at a time because they call one another.
 */
#include "pf/ui/FontCatalog.h"

#include "pf/Runtime.h"

namespace pf {

namespace {

constexpr double kDefaultSize = 12;
const std::set<unsigned> kFourFaces{0, BoldFontMask, ItalicFontMask, BoldFontMask | ItalicFontMask};

// Face suffixes a name may carry, longest first.
const struct {
  const char* suffix;
  unsigned traits;
} kSuffixes[] = {
    {" Bold Italic", BoldFontMask | ItalicFontMask},
    {" Bold Oblique", BoldFontMask | ItalicFontMask},
    {" Italic", ItalicFontMask},
    {" Oblique", ItalicFontMask},
    {" Bold", BoldFontMask},
    {" Regular", 0},
};

}  // namespace

FontCatalog& FontCatalog::shared() {
  return Runtime::current().obtain<FontCatalog>([] { return std::make_shared<FontCatalog>(); });
}

FontCatalog::FontCatalog() : metrics_(std::make_unique<FontMetricsModel>()) {
  for (const char* f : {"Helvetica Neue", "Helvetica", "Arial", "Courier New", "Courier", "Times",
                        "Times New Roman", "Menlo", "Geneva", SystemFamily})
    families_[f] = kFourFaces;
  families_["Lucida Grande"] = {0, BoldFontMask};
  families_["Symbol"] = {0};
}

void FontCatalog::addFamily(const std::string& family, std::set<unsigned> faces) {
  std::lock_guard g(lock_);
  families_[family] = std::move(faces);
}

bool FontCatalog::hasFamily(std::string_view family) const {
  std::lock_guard g(lock_);
  return families_.find(family) != families_.end();
}

bool FontCatalog::hasFace(std::string_view family, unsigned traits) const {
  std::lock_guard g(lock_);
  auto it = families_.find(family);
  return it != families_.end() && it->second.count(traits & (BoldFontMask | ItalicFontMask));
}

std::vector<std::string> FontCatalog::availableFontFamilies() const {
  std::lock_guard g(lock_);
  std::vector<std::string> out;
  for (auto& [name, _] : families_)
    out.push_back(name);
  return out;
}

Ref<Font> FontCatalog::font(std::string_view family, double size, unsigned traits) {
  // Written as a negation so that NaN falls back to 12 along with zero and negative sizes; a NaN
  // in the cache key would break the map's ordering.
  if (!(size > 0)) size = kDefaultSize;
  traits &= BoldFontMask | ItalicFontMask;
  // hasFace takes the lock itself, so it has to finish before the guard below is made.
  if (!hasFace(family, traits)) return {};
  std::lock_guard g(lock_);
  auto key = std::make_tuple(std::string(family), size, traits);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  auto f = make<Font>(std::string(family), size, traits);
  fonts_.emplace(std::move(key), f);
  return f;
}

Ref<Font> FontCatalog::fontWithName(std::string_view name, double size) {
  if (hasFamily(name)) {
    // A family name gives its regular face, or its first one.
    if (auto f = font(name, size, 0)) return f;
    std::set<unsigned> faces;
    {
      // The faces are copied out under the lock because font() locks again. The set is ordered, so
      // the first face is the one with the lowest trait value.
      std::lock_guard g(lock_);
      faces = families_.find(name)->second;
    }
    return faces.empty() ? Ref<Font>() : font(name, size, *faces.begin());
  }
  for (auto& s : kSuffixes) {
    std::string_view suffix(s.suffix);
    // The suffix must leave at least one character for the family. "Arial Bold Italic" loses "
    // Bold Italic" and asks for Arial with both bits; a face the family lacks lets the search go
    // on to shorter suffixes.
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
      continue;
    if (auto f = font(name.substr(0, name.size() - suffix.size()), size, s.traits)) return f;
  }
  return {};
}

// Null brings back the default model, so the metrics calls in Font have a model to ask.
void FontCatalog::setMetricsModel(std::unique_ptr<FontMetricsModel> model) {
  metrics_ = model ? std::move(model) : std::make_unique<FontMetricsModel>();
}

}  // namespace pf
