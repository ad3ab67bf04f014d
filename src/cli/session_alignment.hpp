#pragma once
// One map over time: the sessions of a chamber carried into one frame. The votes fix
// each session's configuration only up to a turn or a reflection, one scale and a
// shift, so configurations of different sessions are not comparable as they come.
// Consecutive sessions share most of their members, and a session is carried onto
// its neighbour by the similarity transform (rotation or reflection, one scale, a
// shift) that best matches, in least squares, the positions of the members the two
// share; the links are chained from a reference session, so that every session of a
// chain ends in the reference's frame and units.
//
// The chains: one per chamber (House and Senate apart), its sessions in congress
// order. The reference is the session of the congress chosen (default: the last
// congress of the chamber whose session ended normally); its aligned positions are
// its own. Each other session is carried onto its nearest neighbour towards the
// reference that is already aligned (a session that stopped is passed over), over
// the members placed in both, matched by icpsr (by the legislator code where the
// tables have no icpsr; a member listed twice in one session is not matched). A
// link with fewer than the minimum shared members breaks the chain there: that
// session and those beyond it, away from the reference, are not aligned. Members
// without a position (not kept) have none aligned. In one dimension the run places
// legislators by rank; the ranks are carried over by the least-squares line (sign,
// scale and shift), onto the reference's ranks.
//
// Each link reports the members shared, the residual (the root mean square, over the
// shared members, of the Euclidean distance between the session's transformed
// position and its neighbour's aligned position, in the reference's units), the scale
// that carries the session's own units into the reference's, and a status.
//
// Everything here works from the sessions' legislators tables as written, so a run
// made side by side and one collected from separate jobs align alike.
#include <string>
#include <vector>

#include "bootstrap/alignment.hpp"
#include "io/csv.hpp"

namespace zelk::cli {

// One session's positions, one entry per row of its legislators table.
struct SessionPositions {
    long long congress = 0;
    std::string chamber;
    std::string name;  // the session as the links name it; empty: "<congress>-<chamber>"
    bool ok = false;   // the session ended normally (its table was read)
    std::vector<std::string> ids;  // the member each row is
    std::vector<float> points;     // rows x dims
    std::vector<char> placed;      // whether the row has a position
};

// The positions of a legislators table: the column `member` (when not empty), else
// icpsr, else code, for the member; coord1 ... coordD (rank in one dimension) for the
// position. Throws io::InputError naming the table and the column it lacks, or the
// line and column of a position that is not a number.
SessionPositions readSessionPositions(const io::CsvTable& legislators, int dims,
                                      const std::string& member = "");

struct AlignmentChoice {
    long long referenceCongress = 0;  // 0: the last congress of each chamber
    int minShared = 20;
};

struct AlignmentLink {
    std::string onto;  // "<congress>-<chamber>" of the session it was carried onto
    int shared = 0;
    float residual = 0, scale = 0;
    bool aligned = false;  // its positions are in the reference's frame
    std::string status;    // "reference", "aligned", or why it is not
};

struct SessionAlignment {
    AlignmentLink link;
    std::vector<float> aligned;  // rows x dims, for the placed rows of an aligned session
    // The map from the session's own frame into the reference's (the identity for the
    // reference itself); meaningful only when link.aligned.
    bootstrap::SimilarityMap map;
};

// The alignment of every session (the result in the sessions' order).
std::vector<SessionAlignment> alignSessions(const std::vector<SessionPositions>& sessions, int dims,
                                            const AlignmentChoice& choice);

// The columns the joined legislators table takes: aligned1 ... alignedD.
std::vector<std::string> alignedHeader(int dims);
// Row `row`'s aligned fields (empty where it has none), appended to `fields`.
void appendAlignedFields(const SessionAlignment& a, size_t row, int dims,
                         std::vector<std::string>& fields);

// The columns the joined roll-calls table takes: the cutting planes in the reference's
// frame. In two or more dimensions aligned_midpoint and aligned_normal1 ...
// aligned_normalD: the plane's place along its carried normal, so that a member at
// aligned position x is on code_above's side when aligned_normal . x exceeds
// aligned_midpoint, as with its own plane and point (the carried normal's first
// component may be negative). In one dimension aligned_cutpoint, the cutpoint carried
// onto the reference's ranks, with aligned_code_below and aligned_code_above: the
// session's codes, swapped where the carrying reverses the line.
std::vector<std::string> alignedPlaneHeader(int dims);
// The aligned plane fields of row `row` of a session's own roll-calls table (empty
// for a roll call without a plane or a session not aligned), appended to `fields`.
// Throws io::InputError naming the table's line and column of a plane that is not a
// number.
void appendAlignedPlane(const SessionAlignment& a, const io::CsvTable& rollCalls, size_t row,
                        int dims, std::vector<std::string>& fields);

// The columns sessions.csv takes with the alignment, and one session's fields.
std::vector<std::string> linkHeader();
std::vector<std::string> linkFields(const AlignmentLink& link);

}  // namespace zelk::cli
