/*
 * Brings the member positions of several sessions into one frame per chamber, using the members
 * that neighbouring sessions share. readSessionPositions() turns each table into ids, points and
 * placed flags; alignSessions() orders a chamber's sessions, picks a reference and works outwards,
 * with carryOnto() making each link. The result holds the moved points, the map that moved them
 * and a status. The append functions and linkFields() turn it into CSV fields, which must keep the
 * order and number of their header functions.
 */
#include "cli/session_alignment.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "bootstrap/alignment.hpp"
#include "bootstrap/replicate_files.hpp"

namespace zelk::cli {

namespace {

// The shortest text that reads back as the same single-precision value.
std::string real(float v) {
    // The shortest round-trip form of a float fits well within 32 characters, so the error code
    // needs no check.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string sessionName(const SessionPositions& s) {
    if (!s.name.empty()) return s.name;
    return std::to_string(s.congress) + "-" + s.chamber;
}

// Row of each member listed once among the placed rows; -1 for a member listed twice.
std::unordered_map<std::string, int> placedRows(const SessionPositions& s) {
    std::unordered_map<std::string, int> at;
    // Duplicates are marked before the placed flags are looked at, so a member listed twice is out
    // even if only one of the rows is placed. Ids A, B, A give A -1 and B 1.
    for (size_t i = 0; i < s.ids.size(); ++i) {
        const auto [it, fresh] = at.try_emplace(s.ids[i], static_cast<int>(i));
        if (!fresh) it->second = -1;
    }
    // Drops members whose single row is not placed. The test for a negative row comes first, as -1
    // must not index `placed`; erase() returns the next iterator, which keeps the loop valid.
    for (auto it = at.begin(); it != at.end();)
        it = it->second < 0 || s.placed[static_cast<size_t>(it->second)] ? std::next(it)
                                                                         : at.erase(it);
    return at;
}

// The centred sum of squares of the rows flagged in `present`.
double spread(const std::vector<float>& x, const std::vector<char>& present, int d) {
    std::vector<double> mean(static_cast<size_t>(d), 0.0);
    int m = 0;
    for (size_t i = 0; i < present.size(); ++i) {
        if (!present[i]) continue;
        ++m;
        for (int k = 0; k < d; ++k) mean[static_cast<size_t>(k)] += x[i * d + k];
    }
    if (m == 0) return 0;
    for (double& v : mean) v /= m;
    double s = 0;
    for (size_t i = 0; i < present.size(); ++i) {
        if (!present[i]) continue;
        for (int k = 0; k < d; ++k) {
            const double e = x[i * d + k] - mean[static_cast<size_t>(k)];
            s += e * e;
        }
    }
    return s;
}

// Carries session `s` onto `anchor` (already aligned, positions in `anchorAligned`);
// fills `out` and returns whether the link holds.
bool carryOnto(const SessionPositions& s, const SessionPositions& anchor,
               const std::vector<float>& anchorAligned, int d, int minShared,
               SessionAlignment& out) {
    AlignmentLink& link = out.link;
    // Set before the checks, so that a failed link still names the session it was tried against.
    link.onto = sessionName(anchor);
    const size_t n = s.ids.size();
    const std::unordered_map<std::string, int> mine = placedRows(s);
    const std::unordered_map<std::string, int> theirs = placedRows(anchor);
    std::vector<float> target(n * d, 0.0f);
    std::vector<char> present(n, 0);
    link.shared = 0;
    // Builds the anchor's aligned positions in the row order of `s`, so that row i of `target` and
    // of the points is the same member. A member listed twice in either session is passed over,
    // since it is unclear which row to match.
    for (const auto& [id, row] : mine) {
        if (row < 0) continue;
        const auto it = theirs.find(id);
        if (it == theirs.end() || it->second < 0) continue;
        present[static_cast<size_t>(row)] = 1;
        std::copy_n(anchorAligned.begin() + static_cast<std::ptrdiff_t>(it->second) * d, d,
                    target.begin() + static_cast<std::ptrdiff_t>(row) * d);
        ++link.shared;
    }
    if (link.shared < minShared) {
        link.status = "not aligned: " + std::to_string(link.shared) + " members shared with " +
                      link.onto + ", fewer than the " + std::to_string(minShared) +
                      " needed; the chain breaks here";
        return false;
    }
    const double before = spread(s.points, present, d);
    // Besides a single point this stops NaN, for which the comparison is false, and the case of no
    // shared members when minShared is 0. The divisions by link.shared and `before` below rely on
    // it.
    if (!(before > 0)) {
        link.status = "not aligned: the members shared with " + link.onto +
                      " all stand at one point; the chain breaks here";
        return false;
    }
    // A copy, so that the session keeps its own points; it is this copy that is moved. All placed
    // members move with the map, though only the shared ones are flagged for the fit.
    std::vector<float> x = s.points;
    try {
        out.map = bootstrap::alignToMain(x, target, present, static_cast<int>(n), d,
                                         bootstrap::Alignment::MatchedSpread);
    } catch (const bootstrap::BootstrapError&) {
        link.status = "not aligned: the decomposition of the match with " + link.onto +
                      " did not converge; the chain breaks here";
        return false;
    }
    double squares = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!present[i]) continue;
        for (int k = 0; k < d; ++k) {
            const double e = static_cast<double>(x[i * d + k]) - target[i * d + k];
            squares += e * e;
        }
    }
    // The root mean square distance per member, not per coordinate. Two members in two dimensions
    // that miss by (3, 4) and (0, 0) give sqrt(25 / 2), about 3.54.
    link.residual = static_cast<float>(std::sqrt(squares / link.shared));
    // Spreads are sums of squares, so the root of their ratio is a ratio of lengths: a spread
    // going from 2 to 8 is a scale of 2.
    link.scale = static_cast<float>(std::sqrt(spread(x, present, d) / before));
    // Members without a position have filler zeros in their points, which the map would turn into
    // plausible coordinates. NaN marks them, and appendAlignedFields() writes them as blanks.
    for (size_t i = 0; i < n; ++i)
        if (!s.placed[i]) std::fill_n(x.begin() + static_cast<std::ptrdiff_t>(i) * d, d, NAN);
    out.aligned = std::move(x);
    link.aligned = true;
    link.status = "aligned";
    return true;
}

}  // namespace

// Reads one session's table. The id column is `member` when given, else icpsr, else code. A row
// with a blank coordinate stays in the result, so that row numbers keep matching the table, but is
// not flagged as placed.
SessionPositions readSessionPositions(const io::CsvTable& t, int dims, const std::string& member) {
    SessionPositions p;
    p.ok = true;
    int cId = member.empty() ? -1 : t.requireColumn(member, "to match members across sessions");
    if (cId < 0) cId = t.column("icpsr");
    if (cId < 0) cId = t.requireColumn("code", "to match members across sessions");
    std::vector<int> cPos;
    if (dims == 1) {
        cPos.push_back(t.requireColumn("rank", "for the aligned positions"));
    } else {
        for (int k = 1; k <= dims; ++k)
            cPos.push_back(
                t.requireColumn("coord" + std::to_string(k), "for the aligned positions"));
    }
    const size_t n = t.rows.size();
    p.ids.reserve(n);
    p.points.assign(n * dims, 0.0f);
    p.placed.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const io::CsvRow& r = t.rows[i];
        p.ids.push_back(r.fields[static_cast<size_t>(cId)]);
        bool all = true;
        for (int k = 0; k < dims; ++k) {
            const std::string& f = r.fields[static_cast<size_t>(cPos[static_cast<size_t>(k)])];
            // A blank is a member without a position, not an error. With two dimensions, "0.25"
            // and "" leave the points 0.25 and 0 and the row unplaced.
            if (f.empty()) {
                all = false;
                continue;
            }
            float v = 0;
            const auto res = std::from_chars(f.data(), f.data() + f.size(), v);
            // The whole field must be one finite number. from_chars stops at the first character
            // that does not fit, so "0.5x" fails the end test, and it accepts "nan" and "inf",
            // which isfinite() refuses.
            if (res.ec != std::errc() || res.ptr != f.data() + f.size() || !std::isfinite(v))
                throw io::InputError(t.where(r, cPos[static_cast<size_t>(k)]) + "'" + f +
                                     "' is not a position");
            p.points[i * dims + k] = v;
        }
        p.placed[i] = all;
    }
    return p;
}

// Entry k of the result belongs to session k of the input, whatever order the sessions are worked
// through. Each chamber forms its own chain with its own reference, so a break in one does not
// touch another.
std::vector<SessionAlignment> alignSessions(const std::vector<SessionPositions>& sessions, int d,
                                            const AlignmentChoice& choice) {
    std::vector<SessionAlignment> out(sessions.size());
    std::vector<std::string> chambers;
    for (const SessionPositions& s : sessions)
        if (std::find(chambers.begin(), chambers.end(), s.chamber) == chambers.end())
            chambers.push_back(s.chamber);
    for (const std::string& chamber : chambers) {
        std::vector<size_t> chain;
        for (size_t k = 0; k < sessions.size(); ++k)
            if (sessions[k].chamber == chamber) chain.push_back(k);
        // Stable, so sessions of the same congress number keep their input order.
        std::stable_sort(chain.begin(), chain.end(), [&](size_t a, size_t b) {
            return sessions[a].congress < sessions[b].congress;
        });
        for (size_t k : chain)
            if (!sessions[k].ok) out[k].link.status = "not aligned: the session stopped";
        // The reference.
        std::ptrdiff_t r = -1;
        std::string missing;
        // Zero asks for the latest session that is ok: the chain is ascending and the last hit
        // wins. Note that `r` is a position in `chain`, not an index into `sessions`.
        if (choice.referenceCongress == 0) {
            for (size_t p = 0; p < chain.size(); ++p)
                if (sessions[chain[p]].ok) r = static_cast<std::ptrdiff_t>(p);
        } else {
            for (size_t p = 0; p < chain.size(); ++p)
                if (sessions[chain[p]].congress == choice.referenceCongress)
                    r = static_cast<std::ptrdiff_t>(p);
            const std::string name = std::to_string(choice.referenceCongress) + "-" + chamber;
            if (r < 0) {
                missing =
                    "not aligned: the reference session " + name + " is not among the sessions";
            } else if (!sessions[chain[static_cast<size_t>(r)]].ok) {
                missing = "not aligned: the reference session " + name + " stopped";
                r = -1;
            }
        }
        // Without a reference no session of this chamber is aligned. If none was ok, `missing` is
        // empty but also unused, as the stopped sessions already have their status.
        if (r < 0) {
            for (size_t k : chain)
                if (sessions[k].ok) out[k].link.status = missing;
            continue;
        }
        {
            const SessionPositions& ref = sessions[chain[static_cast<size_t>(r)]];
            SessionAlignment& a = out[chain[static_cast<size_t>(r)]];
            // The reference gets its own points and an identity map, so that appendAlignedPlane()
            // needs no special case for it. Its link.onto stays unset, which is how linkFields()
            // tells it from a linked session.
            a.aligned = ref.points;
            for (size_t i = 0; i < ref.placed.size(); ++i)
                if (!ref.placed[i])
                    std::fill_n(a.aligned.begin() + static_cast<std::ptrdiff_t>(i) * d, d, NAN);
            a.link.aligned = true;
            a.link.scale = 1;
            a.link.status = "reference";
            a.map.from.assign(static_cast<size_t>(d), 0.0);
            a.map.to.assign(static_cast<size_t>(d), 0.0);
            a.map.turn.assign(static_cast<size_t>(d) * d, 0.0);
            // The diagonal of a d by d matrix: for d = 2 the entries 0 and 3.
            for (int k = 0; k < d; ++k) a.map.turn[static_cast<size_t>(k) * (d + 1)] = 1.0;
            a.map.scale = 1;
        }
        // Outwards from the reference, each way: each session onto the nearest one
        // towards the reference that is aligned.
        for (const std::ptrdiff_t step : {std::ptrdiff_t{-1}, std::ptrdiff_t{1}}) {
            // Each direction starts again from the reference. With congresses 110 to 114 and
            // reference 112, the order is 111, 110, then 113, 114. If 113 cannot be linked, 114 is
            // reported as beyond the break, while 111 and 110 are unaffected.
            size_t anchor = chain[static_cast<size_t>(r)];
            std::string broke;
            for (std::ptrdiff_t p = r + step;
                 p >= 0 && p < static_cast<std::ptrdiff_t>(chain.size()); p += step) {
                const size_t k = chain[static_cast<size_t>(p)];
                // A stopped session is stepped over without breaking the chain; the next one is
                // matched with the anchor on its far side.
                if (!sessions[k].ok) continue;
                if (!broke.empty()) {
                    out[k].link.status = "not aligned: beyond the broken link at " + broke;
                    continue;
                }
                // The anchor is already aligned at this point, so matching its aligned points puts
                // this session directly in the reference's frame. It becomes the next anchor only
                // if the link holds.
                if (carryOnto(sessions[k], sessions[anchor], out[anchor].aligned, d,
                              choice.minShared, out[k]))
                    anchor = k;
                else
                    broke = sessionName(sessions[k]);
            }
        }
    }
    return out;
}

std::vector<std::string> alignedHeader(int dims) {
    std::vector<std::string> h;
    for (int k = 1; k <= dims; ++k) h.push_back("aligned" + std::to_string(k));
    return h;
}

// Adds exactly `dims` fields whatever happens, blank where there is no position, so that the
// columns stay in step with alignedHeader(). The size test covers a session with no aligned
// points.
void appendAlignedFields(const SessionAlignment& a, size_t row, int dims,
                         std::vector<std::string>& fields) {
    for (int k = 0; k < dims; ++k) {
        const size_t at = row * dims + k;
        const bool has = a.link.aligned && at < a.aligned.size() && std::isfinite(a.aligned[at]);
        fields.push_back(has ? real(a.aligned[at]) : "");
    }
}

std::vector<std::string> alignedPlaneHeader(int dims) {
    if (dims == 1) return {"aligned_cutpoint", "aligned_code_below", "aligned_code_above"};
    std::vector<std::string> h{"aligned_midpoint"};
    for (int k = 1; k <= dims; ++k) h.push_back("aligned_normal" + std::to_string(k));
    return h;
}

// Carries one roll call's cutting plane through the session's map. Each path adds as many fields
// as alignedPlaneHeader() has names.
void appendAlignedPlane(const SessionAlignment& a, const io::CsvTable& t, size_t row, int dims,
                        std::vector<std::string>& fields) {
    const size_t width = alignedPlaneHeader(dims).size();
    const io::CsvRow& r = t.rows[row];
    // The plane as the session's table gives it; none for a dropped roll call.
    const auto number = [&](const char* column, double& v) {
        const int c = t.requireColumn(column, "for the aligned cutting planes");
        const std::string& f = r.fields[static_cast<size_t>(c)];
        if (f.empty()) return false;
        float x = 0;
        const auto res = std::from_chars(f.data(), f.data() + f.size(), x);
        if (res.ec != std::errc() || res.ptr != f.data() + f.size() || !std::isfinite(x))
            throw io::InputError(t.where(r, c) + "'" + f + "' is not a number");
        v = x;
        return true;
    };
    const bootstrap::SimilarityMap& m = a.map;
    const size_t d = static_cast<size_t>(dims);
    // The map's sizes are checked before it is indexed. Since && stops at the first false, the
    // table's plane columns are not read for a session that is not aligned.
    bool has = a.link.aligned && m.from.size() == d && m.turn.size() == d * d;
    if (dims == 1) {
        double cut = 0;
        has = has && number("cutpoint_rank", cut);
        if (!has) {
            fields.insert(fields.end(), width, "");
            return;
        }
        // The ranks' own map: the cutpoint moves with them, and the line's two sides
        // trade places where the map reverses it.
        fields.push_back(
            real(static_cast<float>(m.scale * m.turn[0] * (cut - m.from[0]) + m.to[0])));
        const std::string& below = r.fields[static_cast<size_t>(t.requireColumn("code_below"))];
        const std::string& above = r.fields[static_cast<size_t>(t.requireColumn("code_above"))];
        // With scale 2, turn -1, from 10 and to 50, a cutpoint of 12 lands at 2 * -1 * (12 - 10) +
        // 50 = 46. Members who were below it are now above, hence the swapped codes.
        const bool reversed = m.turn[0] < 0;
        fields.push_back(reversed ? above : below);
        fields.push_back(reversed ? below : above);
        return;
    }
    // The plane normal . x = midpoint, in the session's frame, is the plane
    // (normal R) . x' = scale (midpoint - normal . from) + (normal R) . to in the
    // reference's frame, where x' = scale (x - from) R + to.
    double midpoint = 0;
    std::vector<double> normal(d, 0.0);
    has = has && number("midpoint", midpoint);
    // Stops at the first blank component, after which the whole plane is written as blanks.
    for (size_t k = 0; has && k < d; ++k)
        has = number(("normal" + std::to_string(k + 1)).c_str(), normal[k]);
    if (!has) {
        fields.insert(fields.end(), width, "");
        return;
    }
    // The scale goes into the midpoint and not into the normal, which is only turned. For example,
    // normal (1, 0), midpoint 0.5, from (0.1, 0), to (0, 0.2), scale 2 and turn {0, -1, 1, 0} give
    // an offset of 0.4, a carried normal of (0, 1) and a midpoint of 0.8 + 0.2 = 1.
    double offset = midpoint;
    for (size_t k = 0; k < d; ++k) offset -= normal[k] * m.from[k];
    double place = m.scale * offset;
    std::vector<double> carried(d, 0.0);
    for (size_t l = 0; l < d; ++l) {
        // `turn` is stored by columns: entry k + l * d is row k, column l. Swapping the indices
        // would apply the reverse rotation.
        for (size_t k = 0; k < d; ++k) carried[l] += normal[k] * m.turn[k + l * d];
        place += carried[l] * m.to[l];
    }
    fields.push_back(real(static_cast<float>(place)));
    for (double v : carried) fields.push_back(real(static_cast<float>(v)));
}

std::vector<std::string> linkHeader() {
    return {"aligned_onto", "shared_members", "align_residual", "align_scale", "align_status"};
}

// The reference shows a scale of 1 but blank count and residual, as it was matched with nothing. A
// link that failed shows its anchor and the shared count, with residual and scale blank.
std::vector<std::string> linkFields(const AlignmentLink& link) {
    const bool linked = !link.onto.empty();
    return {link.onto, linked ? std::to_string(link.shared) : "",
            link.aligned && linked ? real(link.residual) : "", link.aligned ? real(link.scale) : "",
            link.status};
}

}  // namespace zelk::cli
