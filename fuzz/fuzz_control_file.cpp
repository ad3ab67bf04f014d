// Fuzzes the control-file reader: the input is the text of a control file. Its lines
// are cut to control lines as a run takes them; line 3 is read into the settings and,
// when it reads, lines 4 and 5 become the record formats and the settings are checked
// as a run checks them. RunError is the expected way to refuse; a crash, a sanitizer
// report, a hang, a huge allocation or a message that is not one line is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "base/errors.hpp"
#include "base/record_format.hpp"
#include "driver/control_file.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// A refusal is one line that names the control file.
void checkMessage(const zelk::RunError& e) {
    const std::string_view what = e.what();
    check(what.find('\n') == std::string_view::npos);
    check(what.find('\r') == std::string_view::npos);
    check(what.find(zelk::controlFileName) != std::string_view::npos);
    check(e.status() == zelk::exitBadInput || e.status() == zelk::exitLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::istringstream in{std::string(reinterpret_cast<const char*>(data), size)};
    zelk::LineReader reader(in);
    std::string lines[5];
    int count = 0;
    std::string_view raw;
    try {
        while (count < 5 && reader.next(raw)) {
            lines[count] = zelk::controlLine(raw);
            check(lines[count].size() == 64);
            ++count;
        }
    } catch (const zelk::LineError& e) {
        // A file that is not text in lines (CR line ends, a byte-order mark): refused
        // in one line that names the line.
        const std::string_view what = e.what();
        check(what.find('\n') == std::string_view::npos &&
              what.find('\r') == std::string_view::npos);
        check(what.rfind("line ", 0) == 0);
        return 0;
    }
    if (count < 3) return 0;

    zelk::RunSettings s;
    s.voteFileName = lines[0];
    s.title = lines[1];
    try {
        zelk::readControlNumbers(lines[2], s);
    } catch (const zelk::RunError& e) {
        checkMessage(e);
        return 0;
    }
    // The defaults of fields 5 to 9 leave no value below its least.
    check(s.polarityLegislator1 >= 1 && s.polarityLegislator2 >= 1);
    check(s.minVotes >= 1 && s.maxSharpenWindow >= 1);
    check(s.minorityCutoff >= 0.005f);

    s.voteRecordFormat = count > 3 ? lines[3] : zelk::controlLine("");
    s.legislatorRecordFormat = count > 4 ? lines[4] : zelk::controlLine("");
    try {
        zelk::checkSettings(s);
    } catch (const zelk::RunError& e) {
        checkMessage(e);
        return 0;
    }
    check(s.nDims >= 1 && s.nDims <= 25);
    check(s.nRollCalls >= 1 && s.nRollCalls <= 21011);
    check(s.nIdChars >= 1 && s.nIdChars <= 99);
    return 0;
}
