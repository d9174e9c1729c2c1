#pragma once

#include <map>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/pdf/Annotation.h"
#include "platform/pdf/src/CosFile.h"

namespace pf::pdf::cos {

// Reads and writes annotation dictionaries (ISO 32000 §12.5) for the model's notes.
class AnnotationCodec {
 public:
  explicit AnnotationCodec(const CosFile& file);
  // For dictionaries that stand alone: a reference in them names nothing.
  AnnotationCodec() = default;

  // The annotations of a page's /Annots list, in order; a note's pop-up is linked to it.
  std::vector<Ref<Annotation>> readPage(ObjectRef page);

  // The note's dictionary as it is now: the file's keys it does not write kept, the
  // appearance dropped when the note changed. pageRef is the page it lies on.
  Object noteDictionary(const Annotation& note, ObjectRef pageRef) const;
  // Only what the note's properties write: no page, pop-up, appearance or other key of a
  // file, so that it means the same in any document.
  Object standaloneDictionary(const Annotation& note) const;
  // A new note of one of the seven kinds from such a dictionary, owing nothing to a file;
  // null for any other dictionary.
  Ref<Annotation> readStandalone(const Object& dict);

  // Text strings of the format: UTF-16 with its mark, UTF-8 with its mark, or the PDF's
  // own single-byte encoding.
  static String decodeText(const std::string& bytes);
  static std::string encodeText(const String& text);
  // "D:YYYYMMDDHHmmSS" with its offset from UTC.
  static std::optional<Date> decodeDate(const std::string& text);
  static std::string encodeDate(Date date);

 private:
  Ref<Annotation> read(const Object& entry, const Object& dict);
  Object writeNote(const Annotation& note, Object d, ObjectRef pageRef, bool withPopup) const;
  Object resolve(const Object& o) const;
  void readDestination(const Object& dest, Annotation& link) const;
  void readLink(const Object& dict, Annotation& a) const;
  void readBorder(const Object& dict, Annotation& a) const;
  void readFreeTextLook(const Object& dict, Annotation& a) const;
  Object namedDestination(const std::string& name) const;
  std::optional<Rect> rectOf(const Object* o) const;
  std::optional<Rgba> colorOf(const Object* o, const Object* opacity) const;

  const CosFile* file_ = nullptr;
  std::map<int, int> pageIndexByNum_;
};

}  // namespace pf::pdf::cos
