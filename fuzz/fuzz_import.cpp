// Fuzzes the import of vote tables: the first byte chooses the layout (voteview,
// wide, long), the dimensions and the code lists (among them lists that overlap,
// that name numbers as "1.0", or words), the rest is the votes table as CSV and,
// after the first form feed, the members table. The import either writes its four
// files or refuses with InputError; a crash, a sanitizer report, a hang, a message
// that is not one line, a vote file whose lines are not all as wide as its control
// file says, or a key table with a control character or more rows than legislators
// is a fault. Built only with the command line
// (CLI11, nlohmann-json, libcsv); without it the target accepts every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#ifdef ZELK_COMMAND_LINE
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "io/csv.hpp"
#include "io/import.hpp"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) std::abort();
}

const fs::path& scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("zelk-fuzz-import-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\f');
    const fs::path votes = scratch() / "votes.csv", members = scratch() / "members.csv";
    {
        std::ofstream out(votes, std::ios::binary | std::ios::trunc);
        out << rest.substr(0, split);
    }
    if (split != std::string::npos) {
        std::ofstream out(members, std::ios::binary | std::ios::trunc);
        out << rest.substr(split + 1);
    }
    zelk::io::ImportOptions o;
    o.votes = votes;
    if (split != std::string::npos) o.members = members;
    o.layout = static_cast<zelk::io::Layout>(data[0] % 3);
    o.dims = 1 + (data[0] / 3) % 3;
    o.minVotes = 1;
    if (o.layout != zelk::io::Layout::Voteview) {
        switch ((data[0] / 9) % 4) {
            case 0:
                o.yea = {"1", "y"};
                o.nay = {"6", "n"};
                o.missing = {"", "9"};
                break;
            case 1:  // as pandas writes 1/0/NaN
                o.yea = {"1.0"};
                o.nay = {"0"};
                o.missing = {"", "NaN", "-1e0"};
                break;
            case 2:  // words, in any case
                o.yea = {"Yea", "AYE"};
                o.nay = {"nay", "No"};
                o.missing = {"not voting"};
                break;
            default:  // the same value in two lists: refused
                o.yea = {"1"};
                o.nay = {"1.00"};
                break;
        }
    }
    const fs::path out = scratch() / "run";
    try {
        const zelk::io::ImportSummary s = zelk::io::importVotes(o, out);
        std::ifstream in(out / "votes.dat", std::ios::binary);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            check(static_cast<int>(line.size()) == s.idChars + s.rollCalls);
            for (int j = s.idChars; j < static_cast<int>(line.size()); ++j)
                check(line[j] >= '0' && line[j] <= '9');
            for (int c = 0; c < s.idChars; ++c) check(line[c] >= 32 && line[c] < 127);
            ++n;
        }
        check(n == s.legislators);
        // The key table: one line per legislator after its header, no control byte.
        std::ifstream keyIn(out / "legislator_key.csv", std::ios::binary);
        std::ostringstream key;
        key << keyIn.rdbuf();
        int keyLines = 0;
        for (char c : key.str()) {
            check(c == '\n' || static_cast<unsigned char>(c) >= 32);
            keyLines += c == '\n';
        }
        check(keyLines == s.legislators + 1);
    } catch (const zelk::io::InputError& e) {
        check(std::string(e.what()).find('\n') == std::string::npos);
    }
    return 0;
}

#else

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) {
    return 0;
}

#endif
