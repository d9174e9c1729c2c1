#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace OZ::Import {

// A whole file's bytes, read into memory that is not cleared first: a large
// import's file is hundreds of megabytes.
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }

  // Parts this long or longer are read on threads of their own.
  static constexpr std::size_t kPart = std::size_t{16} << 20;

  // Reads a whole file, a large one in parts of `part` bytes on several threads, each
  // into its place: copying hundreds of megabytes, and the first touch of every page
  // they land on, is shared out. False, with a message for the user, when the file
  // cannot be read; a file that shrinks meanwhile ends where the first part came up short.
  static bool read(const std::filesystem::path& path, FileBytes& out, std::string& message,
                   std::size_t part = kPart);
  // The first `bytes` of a file (all of a shorter one); false, with a message for the
  // user, as read() gives.
  static bool readHead(const std::filesystem::path& path, std::size_t bytes, std::string& out,
                       std::string& message);
};

}  // namespace OZ::Import
