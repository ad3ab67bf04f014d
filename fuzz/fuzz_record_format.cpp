// Fuzzes the record-format notation: the input is a format text, a line feed,
// and the text of a record file. A format that parses writes one record of
// items that fit its fields and reads records from the text. FormatError is
// the expected way to refuse; a crash, a sanitizer report or a hang is a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/record_format.hpp"

namespace {

constexpr std::size_t maxKinds = 8;
constexpr int maxRecords = 64;

// The kinds of the data fields in order of appearance ('I', 'F', 'A'), read
// roughly from the text (literals skipped), so that most items fit.
std::string fieldKinds(std::string_view text) {
    std::string kinds;
    bool inLiteral = false;
    for (std::size_t k = 0; k < text.size() && kinds.size() < maxKinds; ++k) {
        const char c = text[k];
        if (c == '\'') {
            inLiteral = !inLiteral;
            continue;
        }
        if (inLiteral) continue;
        const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (u == 'I' || u == 'F' || u == 'A') kinds += u;
    }
    if (kinds.empty()) kinds = "IFA";
    return kinds;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string_view formatText = input.substr(0, split);
    const std::string_view recordText =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    zelk::RecordFormat format;
    try {
        format = zelk::RecordFormat::parse(formatText);
    } catch (const zelk::FormatError&) {
        return 0;
    }
    check(format.text() == formatText);

    const std::string kinds = fieldKinds(formatText);
    const std::size_t nItems = kinds.size() * (1 + size % 3);
    const unsigned salt = size > 0 ? data[size - 1] : 0;

    static const int32_t ints[] = {0,
                                   7,
                                   -1,
                                   123456,
                                   std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max(),
                                   42,
                                   -99};
    static const float reals[] = {0.5f,
                                  -0.004f,
                                  1e30f,
                                  -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(),
                                  3e38f,
                                  1.5e-45f,
                                  0.125f,
                                  -123.456f};
    static const char* const texts[] = {"", "A", "ABCDEFG", "\xC3\xA9\xFF", "  x  "};

    // Writing: items that fit the fields, then none, then a fixed mix.
    std::vector<zelk::Item> items;
    for (std::size_t k = 0; k < nItems; ++k) {
        const std::size_t v = k + salt;
        switch (kinds[k % kinds.size()]) {
            case 'I':
                items.emplace_back(ints[v % std::size(ints)]);
                break;
            case 'F':
                items.emplace_back(reals[v % std::size(reals)]);
                break;
            default:
                items.emplace_back(texts[v % std::size(texts)]);
                break;
        }
    }
    const zelk::Item mixed[] = {1, 2.5f, "xy"};
    for (std::span<const zelk::Item> list :
         {std::span<const zelk::Item>(items), std::span<const zelk::Item>(),
          std::span<const zelk::Item>(mixed)}) {
        std::string out = "#";
        try {
            format.write(list, out);
            check(out.size() >= 2 && out.back() == '\n');
        } catch (const zelk::FormatError&) {
        }
    }

    // Reading: destinations of the same kinds; texts of 1 to 5 characters.
    std::vector<int32_t> intSlots(nItems);
    std::vector<float> realSlots(nItems);
    std::vector<char> textSlots(nItems * 5);
    std::vector<zelk::ItemSlot> slots;
    for (std::size_t k = 0; k < nItems; ++k) {
        switch (kinds[k % kinds.size()]) {
            case 'I':
                slots.push_back(zelk::ItemSlot::integer(&intSlots[k]));
                break;
            case 'F':
                slots.push_back(zelk::ItemSlot::real(&realSlots[k]));
                break;
            default:
                slots.push_back(
                    zelk::ItemSlot::text(&textSlots[k * 5], static_cast<int>(1 + (k + salt) % 5)));
                break;
        }
    }
    std::istringstream in{std::string(recordText)};
    zelk::LineReader reader(in);
    try {
        for (int r = 0; r < maxRecords && format.read(reader, slots); ++r) {
        }
    } catch (const zelk::FormatError&) {
    }
    return 0;
}
