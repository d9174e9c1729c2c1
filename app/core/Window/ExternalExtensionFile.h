#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A browser's external-extension file: a JSON object whose member
// "external_update_url" names where the browser updates the extension from.
// The member's text when the path is a regular file that parses as a JSON
// object (UTF-8, at most 1 MiB) whose member is text; nothing in every other
// case (no file, a folder, unreadable or malformed text, a missing member or
// one that is no text).
std::optional<std::string> ReadExternalUpdateURL(const std::filesystem::path& file);

// The same for JSON text in memory.
std::optional<std::string> ExternalUpdateURLOfJSON(std::string_view json);
