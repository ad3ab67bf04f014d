// Writes a planted archive (votes.csv, members.csv, rollcalls.csv, parties.csv and
// truth.csv, the planted points) into a directory:
//   zelk_plant_archive DIR SESSIONS MEMBERS ROLLCALLS [DIMS [SEED [CHAMBERS]]]
// CHAMBERS is a comma-separated list (default House); the first congress is 80.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "planted_archive.hpp"

// Turns the positional arguments into options, then has plantArchive pass its text, piece by
// piece, to a callback that writes it to the named file under DIR. The truth that call returns is
// written last, one row per member of each session.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: zelk_plant_archive DIR SESSIONS MEMBERS ROLLCALLS [DIMS [SEED "
                     "[CHAMBERS]]]\n");
        return 1;
    }
    zelk::testing::ArchiveOptions o;
    o.firstCongress = 80;
    o.sessions = std::atoi(argv[2]);
    o.members = std::atoi(argv[3]);
    o.rollCalls = std::atoi(argv[4]);
    if (argc > 5) o.dims = std::atoi(argv[5]);
    if (argc > 6) o.seed = std::strtoull(argv[6], nullptr, 10);
    if (argc > 7) {
        o.chambers.clear();
        std::string list = argv[7];
        // The bound is <= and a missing comma counts as the list's end, so the last name is taken
        // too: "House,Senate" (12 characters) gives pieces at 0 and 6, then at becomes 13 and the
        // loop stops. Empty pieces are kept as names.
        for (size_t at = 0; at <= list.size();) {
            const size_t comma = std::min(list.find(',', at), list.size());
            o.chambers.push_back(list.substr(at, comma - at));
            at = comma + 1;
        }
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    std::map<std::string, std::unique_ptr<std::ofstream>> files;
    const auto truth =
        zelk::testing::plantArchive(o, [&](const std::string& name, const std::string& text) {
            auto& f = files[name];
            // Opening truncates the file, so each name's stream is opened once and kept; later
            // text for that name is appended.
            if (!f) f = std::make_unique<std::ofstream>(dir / name, std::ios::binary);
            f->write(text.data(), static_cast<std::streamsize>(text.size()));
        });
    std::ofstream t(dir / "truth.csv", std::ios::binary);
    t << "congress,chamber,icpsr,party";
    for (int k = 1; k <= o.dims; ++k) t << ",x" << k;
    t << "\n";
    for (const auto& s : truth.sessions) {
        for (size_t i = 0; i < s.icpsr.size(); ++i) {
            t << s.congress << ',' << s.chamber << ',' << s.icpsr[i] << ',' << s.party[i];
            // Points lie member by member, dims values each: with two dimensions, i = 3 starts at
            // index 6.
            for (int k = 0; k < o.dims; ++k) t << ',' << s.points[i * o.dims + k];
            t << "\n";
        }
    }
    return 0;
}
