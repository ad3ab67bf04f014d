// Tests of the control file: line checks, defaults and the set-up of a run.
#include "driver/control_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.hpp"

namespace zelk {
namespace {

// Line 3 built from its fields at their columns.
std::string numbers(const std::string& first20, const std::string& rest = "") {
    // Resizing pads a short text with blanks and cuts a long one, so `rest` starts at column 21,
    // where the optional fields begin, whatever the length of `first20`.
    std::string line = first20;
    line.resize(20, ' ');
    return line + rest;
}

// The optional fields after column 20 are 5, 5, 5, 6 and 5 characters wide: the two polarity
// legislators, the vote minimum, the cutoff and the sharpening window. Blank fields and a line
// that ends early take the defaults 1, 1, 10, 0.005 and 5.
TEST(ControlNumbers, DefaultsAndCutoffForms) {
    struct Case {
        std::string line;
        int pol1, pol2, minVotes;
        float cutoff;
        int sharpen;
    };
    const std::string head = "    2  645   10   36";
    // A cutoff without a decimal point has three implied decimals, so 25 reads as 0.025. Values
    // under 0.005, such as 0.001 and -0.200, come back as 0.005, and zero or negative counts as
    // their defaults. Blanks inside a number are skipped: "+ 0.1 " is 0.1.
    const std::vector<Case> cases = {
        {head, 1, 1, 10, 0.005f, 5},
        {head + "    3    4   20 0.025    3", 3, 4, 20, 0.025f, 3},
        {head + "                   25     ", 1, 1, 10, 0.025f, 5},
        {head + "                0.001     ", 1, 1, 10, 0.005f, 5},
        {head + "   -2    0  -10            ", 1, 1, 10, 0.005f, 5},
        {head + "                 .005    2", 1, 1, 10, 0.005f, 2},
        {head + "               -0.200", 1, 1, 10, 0.005f, 5},
        {head + "               + 0.1 ", 1, 1, 10, 0.1f, 5},
    };
    for (const Case& c : cases) {
        RunSettings s;
        readControlNumbers(c.line, s);
        EXPECT_EQ(s.nDims, 2) << c.line;
        EXPECT_EQ(s.nRollCalls, 645) << c.line;
        EXPECT_EQ(s.nIterations, 10) << c.line;
        EXPECT_EQ(s.nIdChars, 36) << c.line;
        EXPECT_EQ(s.polarityLegislator1, c.pol1) << c.line;
        EXPECT_EQ(s.polarityLegislator2, c.pol2) << c.line;
        EXPECT_EQ(s.minVotes, c.minVotes) << c.line;
        // Compared exactly, so an implied-decimal 25 has to give the same float as the literal
        // 0.025f.
        EXPECT_EQ(s.minorityCutoff, c.cutoff) << c.line;
        EXPECT_EQ(s.maxSharpenWindow, c.sharpen) << c.line;
    }
}

TEST(ControlNumbers, BadFieldsNameTheLineAndField) {
    struct Case {
        std::string line;
        std::string field;
    };
    // Integer fields refuse a decimal point, and the cutoff refuses a second point or an exponent.
    // In the last case columns 1 to 5 hold "   1-", a sign after a digit, so the error belongs to
    // nDims.
    const std::vector<Case> cases = {
        {"    x  645   10   36", "nDims"},
        {"    2  6.5   10   36", "nRollCalls"},
        {"    2  645   1O   36", "nIterations"},
        {"    2  645   10  3,6", "nIdChars"},
        {numbers("    2  645   10   36", "    a"), "polarityLegislator1"},
        {numbers("    2  645   10   36", "     1.0"), "polarityLegislator2"},
        {numbers("    2  645   10   36", "             e2"), "minVotes"},
        {numbers("    2  645   10   36", "               0.0.25"), "minorityCutoff"},
        {numbers("    2  645   10   36", "               1e-3  "), "minorityCutoff"},
        {numbers("    2  645   10   36", "                        x"), "maxSharpenWindow"},
        {"   1-2 645   10   36", "nDims"},
    };
    for (const Case& c : cases) {
        RunSettings s;
        try {
            readControlNumbers(c.line, s);
            ADD_FAILURE() << "no error for '" << c.line << "'";
        } catch (const RunError& e) {
            const std::string msg = e.what();
            EXPECT_EQ(e.status(), exitBadInput);
            EXPECT_NE(msg.find("ZELKSTRT_2006.DAT"), std::string::npos) << msg;
            EXPECT_NE(msg.find("line 3"), std::string::npos) << msg;
            // The parentheses make the whole field name match, not just part of a longer word.
            EXPECT_NE(msg.find("(" + c.field + ")"), std::string::npos) << msg;
            EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
        }
    }
}

// Three characters gain 61 blanks and eighty lose their last 16; both end at 64.
TEST(ControlLine, CutAndPaddedToSixtyFourCharacters) {
    EXPECT_EQ(controlLine("abc"), "abc" + std::string(61, ' '));
    const std::string longer(80, 'z');
    EXPECT_EQ(controlLine(longer), std::string(64, 'z'));
}

TEST(ControlSettings, CountsAndFormatsAreChecked) {
    // A valid set-up whose formats agree with its counts: 4A1 for the four id characters, 10I1 for
    // the ten roll calls. Each case below spoils a fresh copy, so the status can be put down to
    // that change.
    auto base = [] {
        RunSettings s;
        s.nDims = 2;
        s.nRollCalls = 10;
        s.nIterations = 3;
        s.nIdChars = 4;
        s.voteRecordFormat = "(4A1,10I1)";
        s.legislatorRecordFormat = "(I5,1X,4A1,2I5,30F8.3)";
        return s;
    };
    // If the base itself were refused, the cases below could pass for the wrong reason.
    EXPECT_NO_THROW(checkSettings(base()));
    struct Case {
        const char* what;
        void (*change)(RunSettings&);
        int status;
    };
    // Counts below one are bad input, while counts too large for the program end with the separate
    // limit status.
    const std::vector<Case> cases = {
        {"nDims 0", [](RunSettings& s) { s.nDims = 0; }, exitBadInput},
        {"nDims -1", [](RunSettings& s) { s.nDims = -1; }, exitBadInput},
        {"nDims 26", [](RunSettings& s) { s.nDims = 26; }, exitLimit},
        {"nRollCalls 0", [](RunSettings& s) { s.nRollCalls = 0; }, exitBadInput},
        {"nRollCalls 21012", [](RunSettings& s) { s.nRollCalls = 21012; }, exitLimit},
        {"nIdChars 0", [](RunSettings& s) { s.nIdChars = 0; }, exitBadInput},
        {"nIdChars 100", [](RunSettings& s) { s.nIdChars = 100; }, exitLimit},
        {"nIterations 0", [](RunSettings& s) { s.nIterations = 0; }, exitBadInput},
        {"maxSharpenWindow 6 in one dimension",
         [](RunSettings& s) {
             // One dimension is accepted at the end of this test with the window left at its
             // default, so here it is the 6 that is refused.
             s.nDims = 1;
             s.maxSharpenWindow = 6;
         },
         exitBadInput},
        {"vote format", [](RunSettings& s) { s.voteRecordFormat = "(4A1,10I1"; }, exitBadInput},
        {"legislator format", [](RunSettings& s) { s.legislatorRecordFormat = "(I5,4I1,F8.3)"; },
         exitBadInput},
    };
    for (const Case& c : cases) {
        RunSettings s = base();
        c.change(s);
        try {
            checkSettings(s);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const RunError& e) {
            EXPECT_EQ(e.status(), c.status) << c.what << ": " << e.what();
        }
    }
    // The same zero iterations are refused above, where the base has two dimensions.
    RunSettings oneDim = base();
    oneDim.nDims = 1;
    oneDim.nIterations = 0;  // not used in one dimension
    EXPECT_NO_THROW(checkSettings(oneDim));
}

}  // namespace
}  // namespace zelk

#include "driver/run.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

// The opening of a run: header, seed from the clock, the control file as applied
// (cut to 64 characters, defaults shown), the rule line.
TEST(RunSetUp, HeaderSeedAndEcho) {
    using namespace zelk::testing;
    TempDir dir;
    writeFile(dir.path() / "votes.dat", syntheticVotes(12, 20, 4));
    // The 64th character is the N of "NOT", so the echoed title ends there.
    const std::string title =
        "A TITLE LONGER THAN SIXTY-FOUR CHARACTERS IS CUT AT COLUMN 64, NOT LATER";
    // The lines end in CR LF. The echo expects blanks straight after "votes.dat", so the carriage
    // return has to go before the padding. The numbers line stops at column 20, leaving the
    // optional fields to their defaults.
    writeFile(dir.path() / "ZELKSTRT_2006.DAT",
              "votes.dat\r\n" + title +
                  "\r\n    2   20    3    4\r\n(4A1,20I1)\r\n(I5,4A1,2I5,5F8.3)\r\n");
    // No seed is passed, so the run takes one from the test's clock.
    const QuietRun run = quietRun(dir.path(), std::nullopt,
                                  [](RunOptions& options) { options.stopAfterScreening = true; });
    ASSERT_EQ(run.status, 0) << run.errors;

    const auto summary = lines(readFile(dir.path() / "ZELK21.DAT"));
    // Header, seed, five control lines and the rule make eight; the assertion also guards the
    // indexing below.
    ASSERT_EQ(summary.size(), 8u);
    EXPECT_EQ(summary[0], " 07 MARCH     2006  14.05.09.37.");
    EXPECT_EQ(summary[1], " RANDOM NUMBER SEED     21900");
    EXPECT_EQ(summary[2], "votes.dat" + std::string(55, ' '));
    EXPECT_EQ(summary[3], title.substr(0, 64));
    EXPECT_EQ(summary[4], "    2   20    3    4    1    1   10 0.005    5");
    EXPECT_EQ(summary[5], "(4A1,20I1)" + std::string(54, ' '));
    EXPECT_EQ(summary[7], " " + std::string(78, '*'));
    const auto shown = lines(run.console);
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(shown[0], summary[0]);
    // The console has no seed line after its header, hence the shift by one. At k = 5 this also
    // covers summary[6], the legislator format, which is not checked above.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(shown[k], summary[k + 1]);
    EXPECT_EQ(lines(readFile(dir.path() / "ZELK23.DAT"))[0], summary[0]);
    EXPECT_EQ(lines(readFile(dir.path() / "ZELK25.DAT"))[0], summary[0]);
    EXPECT_EQ(lines(readFile(dir.path() / "ZELK23.DAT"))[1], "   12   20");
}

}  // namespace
}  // namespace zelk
