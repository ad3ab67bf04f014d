/*
 * Reads JSON files so that bad text gives null and not an exception, and merges a newer object
 * over an older one.
 */
#include "io/json_file.hpp"

#include <fstream>
#include <sstream>

namespace zelk::io {

Json readJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions turned off a failed parse gives a discarded value, which the next line turns
    // into null.
    Json j = Json::parse(text.str(), nullptr, false);
    return j.is_discarded() ? Json(nullptr) : j;
}

Json keepingUnreplaced(const Json& old, const Json& update,
                       std::initializer_list<const char*> merged) {
    if (!old.is_object() || !update.is_object()) return update;
    Json out = update;
    for (const auto& [key, value] : old.items())
        if (!out.contains(key)) out[key] = value;
    for (const char* key : merged) {
        if (!old.contains(key) || !update.contains(key)) continue;
        if (!old[key].is_object() || !update[key].is_object()) continue;
        // The merge goes one level down; deeper objects are taken whole from `update`.
        Json both = update[key];
        for (const auto& [k, v] : old[key].items())
            if (!both.contains(k)) both[k] = v;
        out[key] = both;
    }
    return out;
}

}  // namespace zelk::io
