#pragma once

#include <string>

#include "Refloom/IAttachmentSrcDataSink.h"

namespace Refloom {

// A file of this computer handed to the engine as a new attachment, under its own name.
class SrcFileSink : public IAttachmentSrcDataSink {
 public:
  explicit SrcFileSink(std::wstring path) : m_path(std::move(path)) {}
  virtual ~SrcFileSink() = default;

  const wchar_t* ProposedName() noexcept override { return nullptr; }
  bool SrcIsFile() noexcept override { return true; }
  const wchar_t* GetFilepath() noexcept override { return m_path.c_str(); }
  HVServices::HVResult GetBuffer(const void** data, std::int64_t* length) noexcept override {
    if (data) *data = nullptr;
    if (length) *length = 0;
    return 0;
  }

 private:
  std::wstring m_path;
};

}  // namespace Refloom
