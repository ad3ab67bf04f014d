// The vote codes of a run, named once, and the one recoding between them.
//
// A vote file codes a yea 1 to 3, a nay 4 to 6, a vote neither way 7 to 9 and a
// legislator who was not a member 0. Screening recodes the kept table once
// (tableCode), so that every pass reads three codes: yea, nay and none. The
// cutpoint routines take lists in which no vote is noneInList. A code outside 0-9
// is warned about when the file is read, kept as read and counts as no vote.
#pragma once

#include <cstdint>

namespace zelk::vote {

inline constexpr int yea = 1;         // a yea in the table and in every list
inline constexpr int nay = 6;         // a nay in the table and in every list
inline constexpr int none = 0;        // no vote in the table
inline constexpr int noneInList = 9;  // no vote in a list handed to the cutpoint routines
inline constexpr int fileNone = 9;    // the code the import writes for no vote

// The file's codes for a yea (1-3) and a nay (4-6).
inline bool fileYea(int32_t code) {
    return code >= 1 && code <= 3;
}
inline bool fileNay(int32_t code) {
    return code >= 4 && code <= 6;
}

// The recoding of a vote file's code into the table's: 1-3 yea, 4-6 nay, 7-9 none,
// 0 stays none; a code outside 0-9 is kept as read.
inline int32_t tableCode(int32_t code) {
    if (fileYea(code)) return yea;
    if (fileNay(code)) return nay;
    if (code >= 7 && code <= 9) return none;
    return code;
}

// A table code in a list handed to the cutpoint routines: no vote is noneInList, a
// code outside 0-9 is passed on as kept.
inline int listCode(int32_t code) {
    return code == none ? noneInList : code;
}

// A table code as the one-dimensional passes (the start and the sharpening) list
// it: a yea or a nay as it is, anything else noneInList.
inline int lineCode(int32_t code) {
    return code == yea || code == nay ? code : noneInList;
}

}  // namespace zelk::vote
