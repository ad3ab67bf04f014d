/*
 * Splits a run over many sessions into tasks for a Slurm array or GNU parallel, runs single tasks
 * and joins what they leave. Planning stages the sessions' imports in numbered folders under
 * OUT/session-tasks and writes plan.txt, tasks.csv and a job script. A task reads that plan,
 * copies its import, runs it and leaves a result.txt; collecting reads the plan and the results
 * and has the overview written. The steps meet in files under OUT, so they can be separate
 * processes. Hashes tie them together: plan.txt holds that of tasks.csv, and a result holds that
 * of plan.txt.
 */
#include "cli/session_plans.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "base/errors.hpp"
#include "base/job_scripts.hpp"
#include "base/output_files.hpp"
#include "base/staged_files.hpp"
#include "cli/run_folder.hpp"
#include "cli/session_steps.hpp"
#include "driver/finished_run.hpp"
#include "io/csv.hpp"

namespace zelk::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* planName = "plan.txt";
constexpr const char* tasksName = "tasks.csv";
constexpr const char* resultName = "result.txt";
constexpr const char* planFirstLine = "zelk session plan";

// The words of a command that choose what its sessions are: all but the plan, the
// threads, --quiet, --force and --collect, which change how and where they run.
std::vector<std::string> settingWords(const std::vector<std::string>& words) {
    std::vector<std::string> kept;
    for (size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k];
        // These two take their value from the next word, so both words go: --plan slurm --out X
        // leaves --out X. The joined spellings below are one word and need no second step.
        if (w == "--plan" || w == "--threads") {
            ++k;
            continue;
        }
        if (w.rfind("--plan=", 0) == 0 || w.rfind("--threads=", 0) == 0 || w == "--quiet" ||
            w == "-q" || w == "--force" || w == "--collect")
            continue;
        kept.push_back(w);
    }
    return kept;
}

// FNV-1a (64 bits) of the words, each ended by a NUL, as 16 hexadecimal digits.
std::string wordsHash(const std::vector<std::string>& words) {
    uint64_t h = 1469598103934665603ull;
    for (const std::string& w : words) {
        for (unsigned char c : w) h = (h ^ c) * 1099511628211ull;
        // The closing NUL keeps the word boundaries in the hash; without it the words ab, c and a,
        // bc would hash alike. Order and spelling count too: --out X and --out=X differ.
        h = (h ^ 0u) * 1099511628211ull;
    }
    // Sixteen digits and the terminating NUL fill the 17 bytes exactly.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// A word made up of the plain characters listed stays bare; one with a space or another sign goes
// through shellQuote, so that its limits stay visible in the joined text.
std::string shownCommand(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        if (!text.empty()) text += ' ';
        text += w.find_first_not_of(
                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                    "0123456789-_./,=:") == std::string::npos
                    ? w
                    : shellQuote(w);
    }
    return shownPath(text);
}

// A list of texts as one field of a line: '%', ',' and line ends written %25, %2C,
// %0A and %0D, the texts joined by commas.
std::string encodedList(const std::vector<std::string>& texts) {
    std::string out;
    for (size_t k = 0; k < texts.size(); ++k) {
        if (k > 0) out += ',';
        for (char c : texts[k]) {
            // The escape sign is itself escaped, or a text that literally holds %2C would come
            // back as a comma. The texts "a,b" and "c%" give a%2Cb,c%25.
            if (c == '%')
                out += "%25";
            else if (c == ',')
                out += "%2C";
            else if (c == '\n')
                out += "%0A";
            else if (c == '\r')
                out += "%0D";
            else
                out += c;
        }
    }
    return out;
}

std::vector<std::string> decodedList(const std::string& text) {
    // Starts with one text because n commas part n + 1 texts: a,,b gives three, the middle one
    // empty, and an empty field gives one empty text, not an empty list.
    std::vector<std::string> out(1);
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == ',') {
            out.emplace_back();
        } else if (text[k] == '%' && k + 2 < text.size()) {
            // Turns two hexadecimal digits back into a character: in a%2Cb,c the 2C puts a comma
            // inside the first text, while the bare comma starts the second. A % with fewer than
            // two characters after it is kept as it stands.
            out.back() += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            out.back() += text[k];
        }
    }
    return out;
}

// A planned session: its row as the local run starts it, its task and input lines.
struct PlannedSession {
    // A status already set in the planned row is the reason the session was stopped before a task
    // could run it; an empty one means that its task has work to do.
    SessionRow row;
    // Numbered from 1 by size, not by row, so a session must be looked up by this number and not
    // by its place in the list.
    long long task = 0;
    // What stageSession returned for the import, kept word for word: runSessionTask compares it
    // with a new reading of the copied files, and alreadyDone is given it too.
    std::string input;
};

struct SessionPlan {
    std::string id;  // the hash of plan.txt, which covers tasks.csv by its hash
    int dims = 0;
    bool report = true, seedGiven = false, partyNames = false;
    bool force = false;  // files zelk did not write in a session's folder are replaced
    bool align = false;  // --align, with the reference of alignment
    AlignmentChoice alignment;
    std::vector<std::string> folderFiles;
    std::vector<std::string> keyColumns;  // the columns that key a session
    std::string commandHash, command;
    std::vector<PlannedSession> sessions;  // in the order of the local run's rows
};

fs::path tasksDir(const fs::path& out) {
    return out / sessionTasksName;
}
fs::path taskDir(const fs::path& out, long long task) {
    return tasksDir(out) / std::to_string(task);
}

// Returns the error instead of throwing it, so that the throw stands at the place of the check.
// The text of `what` follows the file name and so starts with a verb.
RunError planFault(const fs::path& file, const std::string& what) {
    return RunError(exitBadInput, "zelk: " + file.string() + " " + what +
                                      ": plan the sessions again (zelk fit ... --plan slurm|"
                                      "parallel)");
}

// Reads plan.txt and then tasks.csv, and accepts them only as a pair: the hash recorded in the
// plan must be that of the table, and the row count must equal the tasks line. Both runSessionTask
// and collectSessions start here.
SessionPlan readSessionPlan(const fs::path& out) {
    const fs::path file = tasksDir(out) / planName;
    if (!fs::exists(file))
        throw RunError(exitBadInput, "zelk: " + file.string() +
                                         " not found: plan the sessions first with zelk fit ... "
                                         "--plan slurm|parallel --out " +
                                         out.string());
    SessionPlan p;
    p.id = fileHash(file);
    std::ifstream in(file, std::ios::binary);
    std::string line, table;
    // Stays -1 when no tasks line is met; 0 is a valid count, that of a plan without sessions.
    long long tasks = -1;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            if (line != planFirstLine) throw planFault(file, "is not a plan of sessions");
            first = false;
            continue;
        }
        const size_t sp = line.find(' ');
        // Splits at the first space alone, so that a value such as the command keeps its own
        // spaces.
        const std::string key = line.substr(0, sp),
                          value = sp == line.npos ? "" : line.substr(sp + 1);
        if (key == "dims") {
            p.dims = std::atoi(value.c_str());
        } else if (key == "report") {
            p.report = value == "yes";
        } else if (key == "seed") {
            p.seedGiven = value == "given";
        } else if (key == "force") {
            p.force = value == "yes";
        } else if (key == "party-names") {
            p.partyNames = value == "yes";
        } else if (key == "align") {
            // "no", or the reference: "last" or its congress.
            p.align = value != "no";
            // For "no" atoll gives 0, which has no effect because align is then false.
            p.alignment.referenceCongress = value == "last" ? 0 : std::atoll(value.c_str());
        } else if (key == "key-columns") {
            p.keyColumns = decodedList(value);
        } else if (key == "folder-files") {
            std::istringstream words(value);
            for (std::string w; words >> w;) p.folderFiles.push_back(w);
        } else if (key == "command-hash") {
            p.commandHash = value;
        } else if (key == "command") {
            p.command = value;
        } else if (key == "tasks") {
            tasks = std::atoll(value.c_str());
        } else if (key == "table") {
            table = value;
        }
    }
    // `first` is still true here when the file was empty. The table line is the last one
    // planSessions writes, so a plan cut off before it is caught by the empty `table`.
    if (first || p.dims < 1 || tasks < 0 || table.empty() || p.folderFiles.empty() ||
        p.keyColumns.empty())
        throw planFault(file, "is cut short or was edited");
    const fs::path tasksFile = tasksDir(out) / tasksName;
    // The hash is compared before the table is parsed, because the atoll and atoi calls below turn
    // text that is not a number into 0 without complaint.
    if (!fs::exists(tasksFile) || fileHash(tasksFile) != table)
        throw planFault(tasksFile, "is missing or was changed since the plan was made");
    const io::CsvTable t = io::readCsv(tasksFile);
    const auto col = [&](const char* name) { return t.requireColumn(name); };
    const int cTask = col("task"), cCongress = col("congress"), cChamber = col("chamber"),
              cFolder = col("folder"), cSeed = col("seed"), cLeg = col("legislators_read"),
              cRc = col("rollcalls_read"), cPol = col("polarity"), cRule = col("polarity_rule"),
              cStatus = col("status"), cInput = col("input"), cKey = col("key");
    for (const io::CsvRow& r : t.rows) {
        PlannedSession s;
        s.task = std::atoll(r.fields[cTask].c_str());
        s.row.congress = std::atoll(r.fields[cCongress].c_str());
        s.row.chamber = r.fields[cChamber];
        s.row.key = {p.keyColumns, decodedList(r.fields[cKey])};
        // Names and values of a key are paired by position, so their counts must agree.
        if (s.row.key.values.size() != p.keyColumns.size())
            throw planFault(tasksFile, "holds a session key of another length");
        s.row.folder = r.fields[cFolder];
        s.row.seed = std::atoll(r.fields[cSeed].c_str());
        s.row.legislatorsRead = std::atoi(r.fields[cLeg].c_str());
        s.row.rollCallsRead = std::atoi(r.fields[cRc].c_str());
        s.row.polarity = r.fields[cPol];
        s.row.polarityRule = r.fields[cRule];
        s.row.status = r.fields[cStatus];
        s.input = r.fields[cInput];
        p.sessions.push_back(std::move(s));
    }
    if (static_cast<long long>(p.sessions.size()) != tasks)
        throw planFault(tasksFile, "does not hold the plan's sessions");
    return p;
}

// What task t left in OUT/session-tasks/t/result.txt.
struct TaskResult {
    bool present = false;  // a result of this plan
    std::string status;    // ok, skipped or stopped
    double seconds = 0;
    std::string message;
};

// Counts a result only when it has this plan's id, a known status and the closing end line. One
// left by an earlier plan or cut short gives present = false, though its other fields may be
// filled, so test `present` first.
TaskResult readTaskResult(const fs::path& out, long long task, const std::string& planId) {
    TaskResult r;
    std::ifstream in(taskDir(out, task) / resultName, std::ios::binary);
    if (!in) return r;
    std::string line;
    bool ours = false, ended = false;
    while (std::getline(in, line)) {
        if (line == "plan " + planId) ours = true;
        if (line.rfind("status ", 0) == 0) r.status = line.substr(7);
        if (line.rfind("seconds ", 0) == 0) r.seconds = std::strtod(line.c_str() + 8, nullptr);
        if (line.rfind("message ", 0) == 0) r.message = line.substr(8);
        if (line == "end") ended = true;
    }
    r.present =
        ours && ended && (r.status == "ok" || r.status == "skipped" || r.status == "stopped");
    return r;
}

void writeTaskResult(const fs::path& out, long long task, const std::string& planId,
                     const std::string& status, double seconds, const std::string& message) {
    // readTaskResult works line by line: a message with a line break would lose its tail, and a
    // piece of it such as "end" or "status ok" would be taken for a field.
    std::string one = message;
    for (char& c : one)
        if (c == '\n' || c == '\r') c = ' ';
    writeFileStaged(taskDir(out, task) / resultName, "plan " + planId + "\nstatus " + status +
                                                         "\nseconds " + sessionNumber(seconds, 2) +
                                                         "\nmessage " + one + "\nend\n");
}

std::string lowered(std::string text) {
    // The cast matters because tolower is undefined for a negative char, which a byte outside
    // ASCII can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Any plan other than "slurm" gets the parallel name, the same split planSessions makes for its
// PlanKind; keep the two in step.
std::string sessionPlanScript(const std::string& plan) {
    return plan == "slurm" ? "sessions.sbatch" : "sessions.jobs";
}

int planSessions(const SessionsRequest& q, const std::string& plan, const std::string& program,
                 const std::vector<std::string>& command, std::ostream& err) {
    const PlanKind kind = plan == "slurm" ? PlanKind::Slurm : PlanKind::Parallel;
    // Every path of the scripts checked before anything is written.
    for (const std::string& path : {q.out.string(), program}) {
        const std::string why = unscriptablePath(path, kind);
        if (!why.empty())
            throw io::InputError("zelk: --plan " + plan + " cannot write the path " +
                                 shownPath(path) + " into a job script: " + why +
                                 "; use a path that has none");
    }
    const std::string script = sessionPlanScript(plan);
    const fs::path tasks = tasksDir(q.out);
    std::error_code ec;
    if (fs::exists(q.out, ec)) refuseForeignFiles(q.out, {script}, q.force);
    // The plan's folder is zelk's when its manifest holds its plan; an earlier plan
    // there is replaced whole.
    if (fs::exists(tasks, ec)) refuseForeignFiles(tasks, {planName, tasksName}, q.force);
    if (fs::exists(tasks, ec) && !fs::is_directory(tasks, ec))
        throw io::OutputError("zelk: " + tasks.string() +
                              " is not a folder: the plan cannot be written there");

    // Folders, seeds and counts are settled here, once for the whole plan; the tasks take them
    // from tasks.csv and do not work them out again.
    std::vector<io::ArchiveSession> sessions = readSessions(q, err);
    std::vector<SessionRow> rows = sessionRows(q, sessions, baseSeedOf(q));
    for (const SessionRow& r : rows)
        if (lowered(r.folder) == sessionTasksName)
            throw io::InputError("zelk: a session's folder would be named " + r.folder +
                                 ", the name of the plan's own folder");
    const std::vector<size_t> order = largestFirst(rows);
    std::vector<long long> taskOf(rows.size());
    // Inverts the order: largestFirst lists row indices by size, while taskOf gives a row its
    // number. With the order 2, 0, 1, row 2 becomes task 1, row 0 task 2 and row 1 task 3.
    for (size_t t = 0; t < order.size(); ++t) taskOf[order[t]] = static_cast<long long>(t) + 1;

    // The plan is made beside the folder and put in its place whole, so that a plan
    // that fails halfway leaves the earlier one.
    const fs::path making = q.out / (std::string(".") + sessionTasksName + ".partial");
    // Clears what a plan that failed halfway may have left, so that no old file gets into the new
    // one.
    fs::remove_all(making);
    fs::create_directories(making / "logs");
    std::vector<std::string> inputs(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SessionRow& row = rows[k];
        const fs::path stage = making / std::to_string(taskOf[k]);
        if (!row.status.empty()) {
            // A session stopped before staging still gets its folder, because its task takes a
            // lock and writes a result there like the others.
            fs::create_directories(stage);
            continue;
        }
        // A session that cannot be staged does not end the planning: the error becomes its row's
        // status and its half-made folder is replaced by an empty one. Its task later reports that
        // status without running anything.
        try {
            inputs[k] = stageSession(q, sessions[k], row, stage);
            recordWritten(stage, q.runFileNames);
        } catch (const std::exception& e) {
            row.status = e.what();  // as the local run says it in the session's row
            fs::remove_all(stage, ec);
            fs::create_directories(stage);
        }
    }
    std::ostringstream table;
    io::writeCsvRow(table,
                    {"task", "key", "congress", "chamber", "folder", "seed", "legislators_read",
                     "rollcalls_read", "polarity", "polarity_rule", "status", "input"});
    // The rows keep the local run's order, not that of the task numbers, and collectSessions
    // passes them on to writeOverview in this order.
    for (size_t k = 0; k < rows.size(); ++k) {
        const SessionRow& r = rows[k];
        io::writeCsvRow(
            table, {std::to_string(taskOf[k]), encodedList(r.key.values),
                    std::to_string(r.congress), r.chamber, r.folder, std::to_string(r.seed),
                    std::to_string(r.legislatorsRead), std::to_string(r.rollCallsRead), r.polarity,
                    r.polarityRule, io::shownUtf8(r.status), inputs[k]});
    }
    // Has to be written before plan.txt, which records the hash of the finished file.
    writeFileStaged(making / tasksName, table.str());
    std::string files;
    for (const std::string& n : sessionFolderFiles(q)) files += (files.empty() ? "" : " ") + n;
    const std::vector<std::string> setting = settingWords(command);
    // Without rows there is no key to take the columns from, yet readSessionPlan rejects an empty
    // list, so the columns of an archive session's key stand in.
    const std::vector<std::string> keyColumns =
        rows.empty() ? archiveSessionKey(0, "").columns : rows.front().key.columns;
    // The keys and words here are the ones readSessionPlan compares with, so a change in one needs
    // the same change in the other. A change to any value also changes the plan's id, and results
    // with the former id no longer count.
    writeFileStaged(
        making / planName,
        std::string(planFirstLine) + "\ndims " + std::to_string(q.import.dims) + "\nreport " +
            (q.noReport ? "no" : "yes") + "\nseed " + (q.haveSeed ? "given" : "clock") +
            "\nforce " + (q.force ? "yes" : "no") + "\nparty-names " +
            (q.import.parties.empty() ? "no" : "yes") + "\nalign " +
            (!q.align                             ? "no"
             : q.alignment.referenceCongress == 0 ? "last"
                                                  : std::to_string(q.alignment.referenceCongress)) +
            "\nkey-columns " + encodedList(keyColumns) + "\nfolder-files " + files +
            "\ncommand-hash " + wordsHash(setting) + "\ncommand " + shownCommand(setting) +
            "\ntasks " + std::to_string(rows.size()) + "\ntable " + fileHash(making / tasksName) +
            "\n");
    recordWritten(making, {planName, tasksName});
    // The earlier plan must go first, since a rename does not replace a folder that has content;
    // its task folders and results go with it. The sessions' own folders lie directly under OUT
    // and stay, where alreadyDone can look for them.
    fs::remove_all(tasks);
    fs::rename(making, tasks);

    const std::string where = shellQuote(q.out.string());
    ArrayJob job;
    job.title = "zelk fit";
    job.jobName = "zelk-sessions";
    job.taskIs = "session (task 1 the largest)";
    job.command = shellQuote(program) + " session " + where;
    job.tasks = static_cast<int64_t>(rows.size());
    // --out is enough here: collectSessions then takes the plan as it is and compares no command
    // hash.
    job.collect = "zelk fit --out " + where + " --collect";
    job.logs = tasks / "logs";
    const fs::path file = q.out / script;
    if (kind == PlanKind::Slurm)
        writeSlurmScript(file, job);
    else
        writeTaskList(file, job);
    // Recorded as written by zelk, for the refuseForeignFiles check that the next plan makes on
    // OUT.
    recordWritten(q.out, {script});
    if (!q.quiet) {
        err << "zelk: planned " << rows.size() << " sessions as tasks; wrote " << file.string()
            << "\n  " << (kind == PlanKind::Slurm ? "sbatch " : "parallel < ")
            << shellQuote(file.string()) << "\n  " << job.collect << "\n";
        // Slurm's default MaxArraySize is 1001 and the highest index must be below it. With tasks
        // numbered from 1, 1000 sessions still fit and 1001 do not.
        if (kind == PlanKind::Slurm && rows.size() >= 1001)
            err << "zelk: an array of " << rows.size()
                << " tasks is more than a cluster takes unless its MaxArraySize was raised "
                   "(scontrol show config | grep MaxArraySize); --plan parallel has no limit\n";
    }
    return 0;
}

// Runs one planned session and leaves its result.txt. A session that stops is a result like any
// other: it is recorded and 0 is returned. A bad plan or an unknown task number throws before
// anything is written.
int runSessionTask(const fs::path& out, long long task, std::ostream& said) {
    const SessionPlan p = readSessionPlan(out);
    const auto it = std::find_if(p.sessions.begin(), p.sessions.end(),
                                 [&](const PlannedSession& s) { return s.task == task; });
    if (it == p.sessions.end())
        throw RunError(exitBadInput,
                       "zelk session: the plan in " + out.string() + " has " +
                           std::to_string(p.sessions.size()) + " tasks, numbered 1 to " +
                           std::to_string(p.sessions.size()) + "; not " + std::to_string(task));
    // A copy, because the run changes it; it->row keeps the status as planned, which `ended` needs
    // to tell a session stopped before the run from one stopped during it.
    SessionRow row = it->row;
    const fs::path mine = taskDir(out, task);
    // One command at a time on a task: the same task started twice waits for nothing,
    // it is refused.
    const RunFolderLock lock(mine);
    const auto start = std::chrono::steady_clock::now();
    // The result: a finished or skipped session's seconds are those its session file
    // keeps; a stopped one's are counted here (none for a session the reading stopped).
    const auto ended = [&](const std::string& status, const std::string& message) {
        const double seconds =
            status != "stopped" ? row.seconds
            : it->row.status.empty()
                ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                : 0.0;
        writeTaskResult(out, task, p.id, status, seconds, message);
        said << "zelk session " << task << " (" << row.folder << "): "
             << (status == "stopped"   ? message
                 : status == "skipped" ? "already done"
                                       : "ok")
             << "\n";
        return 0;
    };
    if (!row.status.empty()) return ended("stopped", row.status);
    // The run is made in a hidden folder beside the session's own, so that work in progress is not
    // taken for a finished session.
    const fs::path stage = out / ("." + row.folder + ".partial");
    std::error_code gone;
    try {
        // Inside the try on purpose: a refusal becomes this session's stopped result, so that
        // collecting can show the reason.
        if (fs::exists(out / row.folder))
            refuseForeignFiles(out / row.folder, p.folderFiles, p.force);
        // The staged import as the plan wrote it, checked against the input it recorded.
        fs::remove_all(stage);
        fs::create_directories(stage);
        std::istringstream lines(it->input);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("input ", 0) != 0) continue;
            // The name lies between "input " and the last space, so it may hold spaces itself. In
            // "input votes.csv 1a2b" the last space is at 15, and 15 - 6 = 9 characters give
            // votes.csv. The file is copied, not moved, so that the task can be run again from its
            // own folder.
            const std::string name = line.substr(6, line.rfind(' ') - 6);
            fs::copy_file(mine / name, stage / name);
        }
        const std::string input = it->input;
        // Read from the copies, not from the task's folder, so that what is compared is what the
        // run will use.
        if (sessionInput(stage, p.report) != input) {
            fs::remove_all(stage, gone);
            return ended("stopped", "zelk: the staged import in " + mine.string() +
                                        " was changed since the plan was made: plan again");
        }
        // Asked only after the import has matched the plan, so a changed import is reported as
        // stopped even where a finished session exists. This is what lets a plan be submitted
        // again without repeating finished work.
        if (alreadyDone(out, p.seedGiven, row, input)) {
            fs::remove_all(stage, gone);
            return ended("skipped", "");
        }
        runStaged(out, stage, !p.report, p.folderFiles, input, row, start);
    } catch (const std::exception& e) {
        row.status = e.what();
        fs::remove_all(stage, gone);
    }
    return row.ok ? ended("ok", "") : ended("stopped", row.status);
}

// Joins what the tasks have left so far and can be called repeatedly. Returns 1 while a session
// has no result and 0 otherwise, even if some sessions stopped.
int collectSessions(const fs::path& out, const std::vector<std::string>& command, bool force,
                    bool quiet, std::ostream& err) {
    const SessionPlan p = readSessionPlan(out);
    const std::vector<std::string> setting = settingWords(command);
    // --out alone names the plan; any other word must be the planning command's.
    bool outAlone = true;
    // Looks for a word besides --out and its value: --out X --collect has none, as settingWords
    // already dropped --collect, whereas one more setting makes the whole command count.
    for (size_t k = 0; k < setting.size(); ++k) {
        if (setting[k] == "--out")
            ++k;
        else if (setting[k].rfind("--out=", 0) != 0)
            outAlone = false;
    }
    if (!outAlone && wordsHash(setting) != p.commandHash)
        throw RunError(exitBadInput, "zelk: the sessions in " + out.string() +
                                         " were planned by another command (" + p.command +
                                         "): collect them with zelk fit --out " +
                                         shellQuote(out.string()) + " --collect, or plan again");
    refuseForeignFiles(out, overviewFileNames(), force);
    std::vector<SessionRow> rows;
    std::vector<long long> missing;
    for (const PlannedSession& s : p.sessions) {
        SessionRow row = s.row;
        if (row.status.empty()) {
            const TaskResult result = readTaskResult(out, s.task, p.id);
            // The finished session decides before result.txt does, so one completed without a
            // result of this plan, by a local run for instance, is still collected.
            if (alreadyDone(out, p.seedGiven, row, s.input)) {
                // Run by this task, or found finished by it or before it.
                row.skipped = !result.present || result.status != "ok";
            } else if (result.present && result.status == "stopped") {
                row.status = result.message;
                row.seconds = result.seconds;
            } else {
                // Also reached when a result says ok or skipped but the finished session is no
                // longer found; the task then has to run again.
                row.status = "no result: task " + std::to_string(s.task) +
                             " has not finished (zelk session " + shellQuote(out.string()) + " " +
                             std::to_string(s.task) + " runs it)";
                missing.push_back(s.task);
            }
        }
        rows.push_back(std::move(row));
    }
    // Written even when results are missing, so that a partial collection can be looked at;
    // sessions without a result appear with the status set above.
    writeOverview(out, rows, p.dims, p.partyNames, p.align ? &p.alignment : nullptr);
    size_t stopped = 0;
    // Adds 1 for a row that is not ok, so sessions still without a result are counted here along
    // with the stopped ones.
    for (const SessionRow& r : rows) stopped += !r.ok;
    if (!quiet)
        err << "zelk: " << rows.size() - stopped << " of " << rows.size()
            << " sessions ended normally; wrote sessions.csv, legislators.csv, rollcalls.csv "
               "and index.html in "
            << out.string() << "\n";
    if (missing.empty()) return 0;
    std::string list;
    // Names at most 20 tasks to keep the message short; with 25 missing, the first 20 are followed
    // by " ...".
    for (size_t k = 0; k < missing.size() && k < 20; ++k)
        list += (k ? " " : "") + std::to_string(missing[k]);
    if (missing.size() > 20) list += " ...";
    err << "zelk: " << missing.size() << " of " << rows.size()
        << " sessions have no result yet (tasks " << list
        << "): run them (zelk session OUT t, or submit the plan again: finished sessions are "
           "kept), then collect again\n";
    return 1;
}

}  // namespace zelk::cli
