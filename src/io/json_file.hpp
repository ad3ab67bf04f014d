#pragma once
// JSON files of a run (fit.json): numbers in single precision, written by their
// shortest text that reads back as the stored value (0.91119, not
// 0.9111900000000001), keys in the order they were set.

#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

namespace zelk::io {

using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

// The JSON value in `file`; null when the file is missing or is not JSON.
Json readJsonFile(const std::filesystem::path& file);

// `update` with the top-level members of `old` that it does not have (after its
// own); the members named in `merged` that are objects in both keep their members
// of `old` that `update` does not replace. `update` alone when `old` is no object.
Json keepingUnreplaced(const Json& old, const Json& update,
                       std::initializer_list<const char*> merged = {});

}  // namespace zelk::io
