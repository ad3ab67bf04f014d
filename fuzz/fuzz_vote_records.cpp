// Fuzzes the vote-record reader: the first two bytes of the input choose the
// identifier characters (1 to 8) and the vote columns (1 to 64) and, with the last
// byte, screening's minVotes; the text up to the first line feed is the vote record
// format and the rest is the vote file. A format that does not parse is refused
// before reading, as a run does; the votes read are screened. RunError and
// FormatError are the expected ways to refuse; a crash, a sanitizer report, a hang, a
// huge allocation, a table that does not match the count of records, a screened
// table that is not compacted and recoded, or a message that is not one line is a
// fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "base/errors.hpp"
#include "base/limits.hpp"
#include "base/record_format.hpp"
#include "base/report.hpp"
#include "driver/screening.hpp"
#include "base/settings.hpp"
#include "base/tables.hpp"
#include "driver/vote_input.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The report files go to /dev/null: a scratch directory whose three report names
// are links to it, made once for the whole fuzzing run and removed as soon as the
// files are open (they stay open on /dev/null).
zelk::ReportSinks& sinks() {
    static std::ostringstream console;
    static zelk::ReportSinks* s = [] {
        char pattern[] = "/tmp/zelk-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        check(dir != nullptr);
        const std::filesystem::path p(dir);
        for (const char* name : {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"})
            std::filesystem::create_symlink("/dev/null", p / name);
        auto* r = new zelk::ReportSinks(console);
        r->open(p);
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
        return r;
    }();
    console.str("");
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    zelk::RunSettings settings;
    settings.nIdChars = 1 + data[0] % 8;
    settings.nRollCalls = 1 + data[1] % 64;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split = rest.find('\n');
    settings.voteRecordFormat = std::string(rest.substr(0, split));
    const std::string_view records =
        split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    try {
        (void)zelk::RecordFormat::parse(settings.voteRecordFormat);
    } catch (const zelk::FormatError& e) {
        check(std::string_view(e.what()).find('\n') == std::string_view::npos);
        return 0;
    }

    std::istringstream in{std::string(records)};
    zelk::VoteMatrix votes;
    int read = 0;
    try {
        read = zelk::readVoteMatrix(in, "votes.dat", settings, votes, sinks());
    } catch (const zelk::RunError& e) {
        const std::string_view what = e.what();
        check(what.find('\n') == std::string_view::npos);
        check(what.find("votes.dat") != std::string_view::npos);
        check(e.status() == zelk::exitBadInput || e.status() == zelk::exitLimit);
        return 0;
    }
    check(read >= 0 && read <= zelk::maxLegislatorsRead);
    check(votes.codes.size() == static_cast<std::size_t>(read) * settings.nRollCalls);
    check(votes.identifiers.size() == static_cast<std::size_t>(read) * settings.nIdChars);
    if (read == 0) return 0;

    zelk::SharedTables tables;
    tables.votes = std::move(votes);
    tables.nLegislators = read;
    tables.nRollCalls = settings.nRollCalls;
    const int minVotes = 1 + data[size - 1] % 12;
    zelk::clean(0.005f, minVotes, tables, sinks());
    const int n = tables.nLegislators;
    const int r = tables.nRollCalls;
    check(n >= 0 && n <= read && r >= 0 && r <= settings.nRollCalls);
    check(static_cast<int>(tables.votes.rollCallSource.size()) == r);
    for (int c = 0; c < r; ++c) {
        check(tables.votes.rollCallSource[c] >= 1 &&
              tables.votes.rollCallSource[c] <= settings.nRollCalls);
        if (c > 0) check(tables.votes.rollCallSource[c] > tables.votes.rollCallSource[c - 1]);
        check(tables.votes.yeaCount[c] + tables.votes.nayCount[c] <= n);
    }
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < r; ++c) {
            const int32_t v = tables.votes.code(i, c);
            check(v == 0 || v == 1 || v == 6 || v < 0 || v > 9);
        }
    return 0;
}
